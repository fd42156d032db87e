/*
 * Runs both ends of a connection inside one test process. A Client turns the repaint requests of
 * its backend into blocking waits for events, and a Harness keeps a test server on loopback over
 * temporary folders; sign_in drives the first through a whole enrolment with the second. The peers
 * further down stand in for the server or sit in front of it, each bound to an IPv4 loopback port.
 * Set-up that fails throws from the constructor, while a wait that runs out is recorded as a gtest
 * failure and the test goes on. Destruction order matters throughout, because sockets, tasks and
 * threads use objects owned beside them.
 */
#include "harness.hpp"

#include "net/runtime.hpp"
#include "quic/quic.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/client_config.hpp"
#include "tls/pem.hpp"
#include "tls/server_config.hpp"
#include "quic/udp_socket.hpp"
#include "udp_relay.hpp"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <fmt/format.h>

#include <array>
#include <future>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace orvexa::integration {
namespace {

// Indexed by event.index() in describe(), so the order must follow the alternatives of
// BackendEvent: index 1 prints FingerprintPrompt. An alternative added in the middle shifts every
// later name without a compile error; one added at the end prints "?" until it is named here.
const char* const kEventNames[] = {
    "LoginSucceeded", "FingerprintPrompt", "LoginFailed",       "Disconnected",       "DirListed",
    "SearchResults",  "RemoteOpDone",      "FileLoaded",        "FileSaved",          "WatchStarted",
    "WatchNotification", "TransferProgress", "UploadPathsPicked", "DownloadDestPicked", "CertsDirPicked",
    "LocalOpDone",    "PropertiesLoaded",  "ChecksumComputed",  "DiskUsageLoaded",    "Error"};

// Port 0 lets the system pick a free port, which the owner then reads back from the bound socket.
asio::ip::udp::endpoint loopback(std::uint16_t port = 0) {
  return asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
}

}  // namespace

// ---- Client ----

Client::Client(net::SignInTimeouts timeouts) : wakeup_(std::make_shared<test_support::RecordingRepaint>()) {
  auto made = net::RemoteBackend::create();
  if (!made) throw std::runtime_error(made.error().full());
  backend = std::move(*made);
  // Handed over before any login, so the first event already raises the count that next_event()
  // waits on.
  backend->set_repaint_ctx(wakeup_);
  backend->set_sign_in_timeouts(timeouts);
}

// Members die in reverse order, which would destroy wakeup_ and pending_ before the backend. The
// explicit reset ends the backend first; it does nothing when a test has moved the backend out.
Client::~Client() { backend.reset(); }

std::optional<BackendEvent> Client::next_event(std::chrono::milliseconds deadline) {
  // One fixed end time for all rounds of the loop, so wake-ups that bring no event cannot stretch
  // the wait.
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The count is read before draining: an event sent after the drain raises it.
    const auto seen = wakeup_->count();
    // A drain may bring several events while one is returned. With three drained, the first goes
    // out now and the other two stay in pending_ for the next calls, ahead of anything drained
    // later.
    for (auto& e : backend->drain_events()) pending_.push_back(std::move(e));
    if (!pending_.empty()) {
      BackendEvent e = std::move(pending_.front());
      pending_.pop_front();
      return e;
    }
    // Returns at once if the count has already passed `seen`. A wake-up with nothing to drain only
    // costs another round.
    if (!wakeup_->wait_until(seen + 1, until)) return std::nullopt;
  }
}

std::vector<BackendEvent> Client::drain_now() {
  // Events left over from an earlier next_event() are older than those still in the backend, so
  // they go first.
  std::vector<BackendEvent> out(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
  pending_.clear();
  for (auto& e : backend->drain_events()) out.push_back(std::move(e));
  return out;
}

std::string Client::describe(const BackendEvent& event) {
  std::string text = event.index() < std::size(kEventNames) ? kEventNames[event.index()] : "?";
  if (auto* failed = event.get_if<BackendEvent::LoginFailed>()) text += ": " + failed->message;
  if (auto* error = event.get_if<BackendEvent::Error>()) text += ": " + error->message;
  return text;
}

// ---- Harness ----

Harness::Harness(HarnessOptions options) : options_(std::move(options)) {
  // Certificate folders land in the temporary configuration folder; no home folder is
  // known, so no path of the user's is ever touched.
  tls::set_user_folders({[] { return std::optional<fs::path>(); },
                         [dir = config_.path()] { return std::optional<fs::path>(dir); }});
  // Comes after the folder look-ups are installed; port 0 asks for any free port.
  start_server(0);
}

// The server stops while its folders still exist, since the ScratchDir members are removed after
// this body. Then the look-ups that point into config_ are replaced.
Harness::~Harness() {
  server_.reset();
  tls::set_user_folders({});
}

// Builds the options anew at each start, users included. Reset server_ before asking for a fixed
// port: the old server is replaced only after the new one has started, so both would want the same
// port.
void Harness::start_server(std::uint16_t port) {
  test_server::ServerOptions o;
  o.served_folder = served_.path();
  o.state_folder = state_.path();
  for (const auto& user : options_.users) {
    if (auto st = o.users.add(user); !st) throw std::runtime_error(st.error().full());
  }
  o.lockout = options_.lockout;
  o.listen = asio::ip::udp::endpoint(asio::ip::make_address(host()), port);
  o.hostname = "integration-host";
  o.threads = 2;
  auto started = test_server::TestServer::start(std::move(o));
  if (!started) throw std::runtime_error(started.error().full());
  server_ = std::move(*started);
  // The port really bound, also when 0 was asked for. It outlives the server, so address() still
  // answers after stop_server() and start_server_again() can return to it.
  port_ = server_->port();
}

void Harness::restart_server(bool new_certificates) {
  // The old server must be gone before its certificate folder is deleted. The new one gets another
  // port, so an address read earlier is stale.
  server_.reset();
  if (new_certificates) fs::remove_all(state_.path() / "certs");
  start_server(0);
}

void Harness::stop_server() { server_.reset(); }

void Harness::start_server_again() { start_server(port_); }

std::uint16_t Harness::port() const { return port_; }
std::string Harness::host() const { return options_.ipv6 ? "::1" : "127.0.0.1"; }
std::string Harness::address() const {
  return options_.ipv6 ? fmt::format("[::1]:{}", port()) : fmt::format("127.0.0.1:{}", port());
}
std::string Harness::display_address() const { return "quic://" + address(); }

// Looked up by host without the port, so a server restarted on a new port shares the folder.
fs::path Harness::client_certs_dir() const { return tls::server_certs_dir_for_host(host()); }

// Needs a running server, as the path comes from server_.
std::string Harness::server_fingerprint() const {
  auto certs = tls::load_certs(server_->certs_dir() / "server.crt");
  if (!certs || certs->empty()) throw std::runtime_error("cannot read the server certificate");
  return tls::cert_sha256_fingerprint(certs->front());
}

// Each next() takes exactly the next event, so the client must have none waiting, or an old one is
// consumed in place of the prompt. The folder and fingerprint of the prompt are passed back
// unchanged as the user's consent. options_.users must contain kUser with kPassword, as the
// default does.
BackendEvent::LoginSucceeded Harness::sign_in(Client& client, std::optional<std::string> at) {
  const std::string where = at ? *at : address();
  client.backend->login("quic://", where, "", std::nullopt, kUser, kPassword);
  auto prompt = client.next<BackendEvent::FingerprintPrompt>();
  client.backend->enroll_and_login("quic://", where, "", prompt.certs_dir, prompt.fingerprint, kUser, kPassword);
  return client.next<BackendEvent::LoginSucceeded>();
}

void Harness::login(Client& client, const std::string& password) {
  client.backend->login("quic://", address(), "", std::nullopt, kUser, password);
}

// A time-out is a non-fatal failure and the list is returned as it stands, so check its size
// before indexing it.
std::vector<quic::CloseInfo> Harness::wait_closed(std::size_t count) {
  EXPECT_TRUE(server_->wait_for_closed_connections(count, kEventDeadline))
      << "only " << server_->closed_connections().size() << " of " << count << " connections ended";
  return server_->closed_connections();
}

// ---- SilentPeer ----

struct SilentPeer::Impl {
  // Never run, so nothing reads the socket. Because the port is bound, the client meets silence
  // and not a refusal from the system. Declared before the socket, which must be destroyed first.
  asio::io_context io;
  asio::ip::udp::socket socket{io, loopback()};
};

SilentPeer::SilentPeer() : impl_(std::make_unique<Impl>()) {}
SilentPeer::~SilentPeer() = default;
std::string SilentPeer::address() const {
  return fmt::format("127.0.0.1:{}", impl_->socket.local_endpoint().port());
}

// ---- ServerRelay ----

struct ServerRelay::Impl {
  explicit Impl(std::uint16_t server_port) {
    relay.emplace(io, loopback(server_port));
    thread = std::thread([this] { io.run(); });
  }
  ~Impl() {
    relay.reset();  // its pumps end on the running thread
    // Without the guard run() can return once the pumps have ended; join() would otherwise wait
    // for ever.
    work.reset();
    thread.join();
  }
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::optional<test_support::Relay> relay;
  std::thread thread;
};

ServerRelay::ServerRelay(std::uint16_t server_port) : impl_(std::make_unique<Impl>(server_port)) {}
ServerRelay::~ServerRelay() = default;
std::string ServerRelay::address() const { return fmt::format("127.0.0.1:{}", impl_->relay->endpoint().port()); }
void ServerRelay::go_silent() { impl_->relay->go_silent(); }
void ServerRelay::speak_again() { impl_->relay->speak_again(); }

// ---- RecordingPeer ----

struct RecordingPeer::Impl {
  // First, so it is destroyed last: the endpoint and tasks hold objects of its io_context.
  std::unique_ptr<net::TaskRuntime> runtime = std::move(net::TaskRuntime::start(2, 1)).value();
  std::shared_ptr<quic::Endpoint> endpoint;
  std::optional<std::vector<std::uint8_t>> reply;
  std::promise<std::vector<std::uint8_t>> first;
  // get_future() may be called only once; sharing the result lets first_request() be called
  // repeatedly.
  std::shared_future<std::vector<std::uint8_t>> first_future = first.get_future().share();
  std::once_flag recorded;
  std::promise<void> accept_done;

  asio::awaitable<void> serve_stream(std::shared_ptr<quic::Connection> conn, std::shared_ptr<quic::Stream> stream) {
    std::vector<std::uint8_t> got;
    std::array<std::uint8_t, 4096> buf{};
    for (;;) {
      auto n = co_await stream->read_some(buf);
      // A failed read ends the loop like the client's finish does, and what came before it is
      // still recorded.
      if (!n || *n == 0) break;
      got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    // Later streams skip this, since a second set_value() would throw. Done before the reply, so
    // the request is on record by the time the client sees an answer.
    std::call_once(recorded, [&] { first.set_value(got); });
    if (reply) {
      if (co_await stream->write_all(*reply)) (void)co_await stream->finish();
    } else {
      // Silent, with the stream held open, until the client gives up on the connection.
      auto closed = conn->closed();
      (void)co_await std::move(closed);
    }
  }

  // Serves one stream at a time: without a reply, the first stream blocks the next until the
  // connection closes.
  asio::awaitable<void> serve_connection(std::shared_ptr<quic::Connection> conn) {
    for (;;) {
      auto stream = co_await conn->accept_stream();
      if (!stream) break;
      auto serving = serve_stream(conn, std::move(*stream));
      co_await std::move(serving);
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto conn = co_await endpoint->accept();
      if (!conn) break;
      // Spawned, so a connection that stays open does not keep the next from being accepted.
      // serve_connection takes its argument by value, so the coroutine itself keeps the connection
      // alive.
      net::spawn_detached(runtime->executor(), [this, c = std::move(*conn)]() { return serve_connection(c); });
    }
    accept_done.set_value();
  }
};

RecordingPeer::RecordingPeer(const fs::path& server_certs, std::optional<std::vector<std::uint8_t>> reply)
    : impl_(std::make_unique<Impl>()) {
  // Set before the accept loop starts, because the streams read it from runtime threads without a
  // lock.
  impl_->reply = std::move(reply);
  auto config = tls::build_server_config(tls::CertBundlePaths::from_dir(server_certs), true);
  if (!config) throw std::runtime_error(config.error().full());
  auto socket = tls::bind_tuned_udp_socket(impl_->runtime->executor(), loopback());
  if (!socket) throw std::runtime_error(socket.error().full());
  auto ep = quic::Endpoint::server(std::move(*socket), std::move(*config));
  if (!ep) throw std::runtime_error(ep.error().full());
  impl_->endpoint = std::move(*ep);
  // Last step, as the loop uses the endpoint straight away.
  net::spawn_detached(impl_->runtime->executor(), [impl = impl_.get()]() { return impl->accept_loop(); });
}

// Closing makes accept() fail, which ends accept_loop and fulfils accept_done. The wait is
// bounded, so a stuck loop delays the teardown by 20 seconds at most.
RecordingPeer::~RecordingPeer() {
  impl_->endpoint->close(0, "test over");
  // The accept loop holds the endpoint; let it see the close before the runtime stops.
  impl_->accept_done.get_future().wait_for(kEventDeadline);
  impl_->runtime->shutdown();
}

std::string RecordingPeer::address() const {
  return fmt::format("127.0.0.1:{}", impl_->endpoint->local_endpoint().port());
}

// An empty result means a time-out only together with the recorded failure; a stream finished
// without data gives one too.
std::vector<std::uint8_t> RecordingPeer::first_request() {
  if (impl_->first_future.wait_for(kEventDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "no request arrived";
    return {};
  }
  return impl_->first_future.get();
}

}  // namespace orvexa::integration
