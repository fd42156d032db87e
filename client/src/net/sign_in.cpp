/*
 * Takes a user from a server address to a logged-in QUIC connection and reports the outcome as
 * backend events. login() spawns sign_in_task, which logs in over mutual TLS when client
 * certificates are on disk and otherwise ends with a fingerprint prompt or a failure.
 * enroll_and_login() spawns enroll_task, which pins the fingerprint it is given, obtains and saves
 * certificates, then runs the same mutual-TLS login. A successful login puts its connection and
 * endpoint in slots shared with the backend and stays on to watch for their loss.
 */
#include "net/sign_in.hpp"

#include "net/connection_loss.hpp"
#include "net/rpc.hpp"
#include "net/runtime.hpp"
#include "platform/platform.hpp"
#include "protocol/records.hpp"
#include "quic/quic.hpp"
#include "quic/udp_socket.hpp"
#include "text/utf8.hpp"
#include "tls/client_config.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace orvexa::net {
namespace {

namespace fs = std::filesystem;
using asio::ip::udp;
using protocol::Request;
using protocol::Response;
using LoginFailed = BackendEvent::LoginFailed;

// A failure with a message alone: no retry delay, no count of attempts left, and the last flag
// false, because that flag marks a certificate mismatch.
LoginFailed failed(std::string message) { return LoginFailed{std::nullopt, std::move(message), std::nullopt, false}; }

// Connects under the handshake limit; `timed_out` is the text for an expiry.
asio::awaitable<Result<ConnectionHandle>> connect_within(const ClientEndpoint& ep, udp::endpoint remote,
                                                         std::string server_name, std::chrono::milliseconds limit,
                                                         std::string timed_out) {
  // An asio awaitable does not start until it is awaited, so the connect begins inside the race
  // and the limit covers all of it. `ep` is held by reference and has to stay alive in the
  // caller's frame until this returns.
  auto connecting = ep.connect(remote, std::move(server_name));
  auto racing = with_timeout(std::move(connecting), limit);
  auto conn = co_await std::move(racing);
  // There are two layers to unwrap: an empty optional means the limit expired, while a connect
  // that failed in time comes back as a Result with its own error.
  if (!conn) co_return Error(std::move(timed_out));
  co_return std::move(*conn);
}

// One authentication exchange under its limit, which bounds open, write, finish and read.
asio::awaitable<Result<Response>> exchange_within(ConnectionHandle conn, Request request,
                                                  std::chrono::milliseconds limit, std::string timed_out) {
  // The guard covers this frame's `request`, which the move below may leave holding a short
  // password's bytes. send_rpc guards its own parameter in the same way, so an exchange cancelled
  // by the limit wipes that one as its frame unwinds.
  const SecretsWipedOnExit wiped(request);
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto racing = with_timeout(std::move(exchange), limit);
  auto reply = co_await std::move(racing);
  if (!reply) co_return Error(std::move(timed_out));
  co_return std::move(*reply);
}

Result<endpoint::ServerEndpoint> parse_address(const std::string& protocol, const std::string& input,
                                               const std::string& server_name) {
  std::optional<std::string_view> override_name;
  // A name made only of white space counts as no override. The view points into `server_name`,
  // which outlives the parse call below.
  if (!text::trim_white_space(server_name).empty()) override_name = server_name;
  return endpoint::ServerEndpoint::parse_with_protocol(protocol, input, override_name);
}

// Splits "host:port" or "[v6]:port"; none when it is not of that shape.
std::optional<std::pair<std::string, std::string>> split_host_port(std::string_view text) {
  std::string_view host, port;
  if (text.starts_with('[')) {
    auto close = text.find(']');
    // For "[v6]:443", `close` is 3, the colon must be at 4, the host becomes "v6" without its
    // brackets and the port "443". A text that ends at the bracket, or has anything but a colon
    // after it, is refused.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // Splitting at the last colon would turn "a:b:80" into host "a:b" and port "80". The colon
    // left in the host shows an IPv6 address without brackets, where the port cannot be told apart
    // from the address, so the text is refused.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  std::uint16_t number = 0;
  // "70000" overflows the 16-bit number and sets `ec`; "80x" parses as 80 but leaves `end` short
  // of the text's end. Both are refused below. The number itself is just a check: the port is
  // returned as text, which is what the resolver takes.
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size()) return std::nullopt;
  return std::pair{std::string(host), std::string(port)};
}

// Runs on the blocking pool: the system resolver may take its time.
Result<udp::endpoint> resolve_now(const std::string& host_port) {
  const std::string context = fmt::format("failed to resolve '{}'", host_port);
  auto parts = split_host_port(host_port);
  if (!parts) return Error("invalid socket address").context(context);
  // Nothing runs this io_context. The resolver needs one to be constructed, but the synchronous
  // resolve() does its work on the calling thread.
  asio::io_context io;
  udp::resolver resolver(io);
  asio::error_code ec;
  // numeric_service makes the resolver take the port as a number, so no service name is looked up.
  auto results = resolver.resolve(parts->first, parts->second, udp::resolver::numeric_service, ec);
  if (ec) return Error(ec.message()).context(context);
  if (results.empty()) return Error(fmt::format("no addresses resolved for '{}'", host_port));
  // The first address is the one used; a failed connect does not go on to the others.
  return results.begin()->endpoint();
}

// The probe: connects accepting any certificate, sends nothing, and hands back the
// fingerprint the handshake saw.
asio::awaitable<Result<std::string>> probe_fingerprint(const SignInContext& ctx,
                                                       const endpoint::ServerEndpoint& server) {
  const std::string host_port = server.socket_host_port();
  auto resolving = resolve_socket_addr(*ctx.blocking_pool, host_port);
  auto addr = co_await std::move(resolving);
  if (!addr) co_return std::move(addr).error();
  // No fingerprint is pinned, since learning it is the point of the probe. Just the config is
  // moved out of `tofu` below, so observed_fingerprint can still be read here after the handshake.
  auto tofu = tls::build_tofu_client_config(std::nullopt);
  if (!tofu) co_return std::move(tofu).error();
  auto ep = make_client_endpoint(ctx.executor, *addr, std::move(tofu->config));
  if (!ep) co_return std::move(ep).error();
  auto connecting = connect_within(*ep, *addr, server.server_name, ctx.timeouts.connect,
                                   fmt::format("connection timed out to {}", host_port));
  auto conn = co_await std::move(connecting);
  if (!conn) co_return std::move(conn).error();
  close_connection(**conn, "fingerprint probe");
  close_endpoint(*ep->endpoint, "fingerprint probe");
  auto seen = tofu->observed_fingerprint->load();
  // Without a fingerprint there is nothing for the user to confirm, so a handshake that recorded
  // none counts as a failure.
  if (!seen) co_return Error("server did not present a TLS certificate");
  co_return std::move(*seen);
}

// Enrollment up to the server's reply: connects pinned to `fingerprint` and sends
// EnrollClient. Connection and endpoint are closed once a reply is in.
asio::awaitable<Result<Response>> enroll_exchange(const SignInContext& ctx, const endpoint::ServerEndpoint& server,
                                                  std::string fingerprint, Request request) {
  const SecretsWipedOnExit wiped(request);
  const std::string host_port = server.socket_host_port();
  auto resolving = resolve_socket_addr(*ctx.blocking_pool, host_port);
  auto addr = co_await std::move(resolving);
  if (!addr) co_return std::move(addr).error();
  // Passing the fingerprint pins the handshake to it. The request, with its password, is sent
  // after that handshake has succeeded, so a server with another certificate does not receive it.
  auto tofu = tls::build_tofu_client_config(std::move(fingerprint));
  if (!tofu) co_return std::move(tofu).error();
  auto ep = make_client_endpoint(ctx.executor, *addr, std::move(tofu->config));
  if (!ep) co_return std::move(ep).error();
  auto connecting = connect_within(*ep, *addr, server.server_name, ctx.timeouts.connect,
                                   fmt::format("enrollment connection timed out to {}", host_port));
  auto conn = co_await std::move(connecting);
  if (!conn) co_return std::move(conn).error();
  // The handle is copied rather than moved, because the connection is closed through it once the
  // exchange is over.
  auto exchanging = exchange_within(*conn, std::move(request), ctx.timeouts.auth_reply,
                                    fmt::format("enrollment response timed out to {}", host_port));
  auto reply = co_await std::move(exchanging);
  // A time-out or broken exchange leaves here, ahead of the explicit closes below; the handles are
  // then just released.
  if (!reply) co_return std::move(reply).error();
  close_connection(**conn, "enrollment finished");
  close_endpoint(*ep->endpoint, "enrollment finished");
  co_return std::move(*reply);
}

// The mutual-TLS connection and the Login exchange; the endpoint is handed out so a
// successful sign-in can keep it.
struct LoginAttempt {
  // Members are destroyed in reverse order, so the connection handle is let go before the endpoint
  // it came from.
  ClientEndpoint endpoint;
  ConnectionHandle connection;
  // Whatever the server answered, refusals included. login_exchange does not judge it;
  // perform_mtls_login does.
  Response reply;
};

asio::awaitable<Result<LoginAttempt>> login_exchange(const SignInContext& ctx, const endpoint::ServerEndpoint& server,
                                                     const tls::CertBundlePaths& bundle, Request request) {
  const SecretsWipedOnExit wiped(request);
  const std::string host_port = server.socket_host_port();
  auto resolving = resolve_socket_addr(*ctx.blocking_pool, host_port);
  auto addr = co_await std::move(resolving);
  if (!addr) co_return std::move(addr).error();
  // The config is built from the bundle at each login, so certificates that enrollment has just
  // saved are the ones used.
  auto config = tls::build_client_config(bundle);
  if (!config) co_return std::move(config).error();
  if (ctx.timeouts.idle) {
    config->transport.idle_timeout = *ctx.timeouts.idle;
    // Keep-alives have to arrive well within the idle limit, or a quiet connection would expire.
    // With a limit of 30 s and a keep-alive of 15 s the interval drops to 10 s; a keep-alive of 5
    // s stays as it is.
    config->transport.keep_alive = std::min(config->transport.keep_alive, *ctx.timeouts.idle / 3);
  }
  auto ep = make_client_endpoint(ctx.executor, *addr, std::move(*config));
  if (!ep) co_return std::move(ep).error();
  auto connecting = connect_within(*ep, *addr, server.server_name, ctx.timeouts.connect,
                                   fmt::format("connection timed out to {}", host_port));
  auto conn = co_await std::move(connecting);
  if (!conn) co_return std::move(conn).error();
  auto exchanging = exchange_within(*conn, std::move(request), ctx.timeouts.auth_reply,
                                    fmt::format("login response timed out to {}", host_port));
  auto reply = co_await std::move(exchanging);
  if (!reply) co_return std::move(reply).error();
  LoginAttempt attempt{std::move(*ep), std::move(*conn), std::move(*reply)};
  co_return attempt;
}

}  // namespace

void wipe_bytes(std::span<std::uint8_t> bytes) noexcept {
  // Writes through a volatile pointer may not be optimized away, although the memory is often
  // freed right afterwards and not read again. An empty span writes nothing.
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

// Growing a string to its own capacity needs no new buffer, so the old characters are not left
// behind in freed memory. A text cut from 40 characters to 8 keeps its buffer, and the leftover
// tail is overwritten too. This also works on a moved-from string; afterwards the string is empty
// and can be used again.
void wipe_secret(std::string& secret) noexcept {
  // Reach every byte the buffer holds, not only the current length.
  secret.resize(secret.capacity());
  wipe_bytes({reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()});
  secret.clear();
}

// The string sits behind a unique_ptr so that moving a SecretText hands over a pointer and copies
// no characters. Moving a bare std::string would copy a short text and leave its bytes in the
// source.
SecretText::SecretText(std::string&& source) : text_(std::make_unique<std::string>(std::move(source))) {
  // A short text was copied, not handed over: its bytes are still in `source`.
  wipe_secret(source);
}

SecretText::~SecretText() {
  // The pointer is null once the text has moved to another holder, which then does the wiping.
  if (text_) wipe_secret(*text_);
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  // Without this check, assigning a holder to itself would wipe the text it is meant to keep. The
  // old text is wiped before the pointer is replaced, which is why assigning an empty SecretText
  // erases a password at once.
  if (this != &other) {
    if (text_) wipe_secret(*text_);
    text_ = std::move(other.text_);
  }
  return *this;
}

const std::string& SecretText::reveal() const {
  // A holder without text still has to return a valid reference, hence the static string. A
  // reference to a real text lasts only until the holder is destroyed, assigned to or moved from
  // and its new owner lets go.
  static const std::string empty;
  return text_ ? *text_ : empty;
}

asio::awaitable<Result<ConnectionHandle>> ClientEndpoint::connect(udp::endpoint remote, std::string server_name) const {
  // This coroutine reads `endpoint` and `config` when it runs, not when it is created, so the
  // ClientEndpoint must outlive the await.
  auto connecting = endpoint->connect(remote, std::move(server_name), config);
  co_return co_await std::move(connecting);
}

asio::awaitable<Result<udp::endpoint>> resolve_socket_addr(asio::thread_pool& pool, std::string host_port) {
  // The job runs on a pool thread and owns its copy of the text, so it does not depend on this
  // coroutine's frame.
  auto job = [host_port = std::move(host_port)] { return resolve_now(host_port); };
  auto running = run_blocking(pool, std::move(job));
  auto outcome = co_await std::move(running);
  // The outer error means the job itself threw; the inner Result returned below carries what
  // resolve_now found.
  if (!outcome) co_return std::move(outcome).error();
  co_return std::move(*outcome);
}

Result<ClientEndpoint> make_client_endpoint(const asio::any_io_executor& executor, const udp::endpoint& server,
                                            tls::QuicClientConfig config) {
  // The socket has to be of the server's address family to reach it. Port 0 lets the system pick a
  // free local port.
  const udp::endpoint local = server.address().is_v6() ? udp::endpoint(asio::ip::address_v6::any(), 0)
                                                        : udp::endpoint(asio::ip::address_v4::any(), 0);
  auto socket = tls::bind_tuned_udp_socket(executor, local);
  if (!socket) return std::move(socket).error();
  auto ep = quic::Endpoint::client(std::move(*socket));
  if (!ep) return std::move(ep).error();
  return ClientEndpoint{std::move(*ep), std::move(config)};
}

std::string client_name(const EnvLookup& env, const fs::path& hostname_file) {
  // The sources are tried in order and the first that answers wins. The fixed name at the end is
  // for a system with neither variable set and no readable file.
  if (auto v = env("HOSTNAME")) return *v;
  if (auto v = env("COMPUTERNAME")) return *v;
  std::ifstream in(hostname_file, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    // Such a file normally ends in a line break, which must not become part of the name.
    if (!in.bad()) return std::string(text::trim_white_space(text.str()));
  }
  return "windows";
}

std::string client_name() { return client_name(platform::env_var, "/etc/hostname"); }

std::optional<std::string> cert_mismatch_message(std::string_view chain) {
  // The markers are matched as plain, case-sensitive substrings anywhere in the error chain, so a
  // change in the wording of the TLS errors has to be matched in CERT_FAILURE_MARKERS.
  bool named = std::any_of(CERT_FAILURE_MARKERS.begin(), CERT_FAILURE_MARKERS.end(),
                           [&](std::string_view marker) { return chain.find(marker) != std::string_view::npos; });
  if (!named) return std::nullopt;
  return fmt::format(
      "Server certificate mismatch ({}). If this server's certificates changed, click 'Reset & Re-enroll' below.",
      chain);
}

asio::awaitable<void> perform_mtls_login(SignInContext ctx, MtlsLogin login) {
  const std::string display = login.server.display_address();
  std::optional<RemotePath> initial_path = login.server.path;

  // reveal() copies the password into the request, so from here two places hold it: the request,
  // covered by the guard, and login.password, wiped by the assignment below before any network
  // wait.
  Request request{Request::Login{std::string(CLIENT_VERSION), std::move(login.username), login.password.reveal()}};
  const SecretsWipedOnExit wiped(request);
  login.password = SecretText();
  auto attempting = login_exchange(ctx, login.server, login.bundle, std::move(request));
  auto attempt = co_await std::move(attempting);
  if (!attempt) {
    // Connection and endpoint, if made, are released without a close of our own.
    std::string chain = attempt.error().full();
    // A mismatch gets its own text and sets the last flag, unlike the other failures, so that the
    // window can tell it apart.
    if (auto mismatch = cert_mismatch_message(chain)) {
      ctx.task.emit(LoginFailed{std::nullopt, std::move(*mismatch), std::nullopt, true});
    } else {
      ctx.task.emit(failed(std::move(chain)));
    }
    co_return;
  }

  auto& conn = attempt->connection;
  auto& ep = attempt->endpoint.endpoint;
  Response& reply = attempt->reply;
  if (auto* ok = reply.get_if<Response::LoginOk>()) {
    // Both slots are filled before LoginSucceeded goes out, so work started in response to the
    // event finds the new connection in place.
    ctx.connection->replace(conn);
    ctx.endpoint->replace(ep);
    ctx.task.emit(BackendEvent::LoginSucceeded{display, std::move(ok->hostname), std::move(ok->username),
                                               std::move(ok->server_version), std::move(ok->home_dir),
                                               std::move(ok->root_dir), std::move(ok->mounts),
                                               std::move(initial_path),
                                               login.enrollment == Enrollment::JustNow});
    // The task stays with the connection it opened, to tell the window when it is lost.
    LossWatch loss{ctx.task, ctx.connection, ctx.endpoint, ctx.watch, ctx.loss_claim};
    // `conn` and `ep` refer into `attempt`, which lives in this coroutine's frame. Awaiting the
    // watch here keeps that frame, and with it both handles, until the watch ends.
    auto watching = watch_for_loss(conn, ep, std::move(loss));
    co_await std::move(watching);
    co_return;
  }
  std::string_view reason;
  LoginFailed event;
  if (auto* refused = reply.get_if<Response::AuthFailed>()) {
    reason = "auth failed";
    // AuthFailed is the reply that carries a retry delay and the attempts left; a plain Error has
    // just its message.
    event = LoginFailed{refused->retry_after_secs, std::move(refused->message), refused->attempts_remaining, false};
  } else if (auto* error = reply.get_if<Response::Error>()) {
    reason = "login error";
    event = failed(std::move(error->message));
  } else {
    reason = "unexpected response";
    event = failed(unexpected_text(unexpected::LOGIN, reply));
  }
  // The slots were not touched on this path, so the connection is closed here. Closing comes
  // before the event, so the window hears of the failure when the attempt is already over.
  close_connection(*conn, reason);
  close_endpoint(*ep, reason);
  ctx.task.emit(std::move(event));
}

// Picks one of three roads: client certificates present leads to a login; a custom directory
// without them is a failure; the default directory without them leads to the probe and a prompt.
asio::awaitable<void> sign_in_task(SignInContext ctx, LoginRequest request) {
  auto server = parse_address(request.protocol, request.server_input, request.server_name);
  if (!server) {
    ctx.task.emit(failed(server.error().full()));
    co_return;
  }
  // A directory given by the user wins over the one derived from the host.
  const fs::path dir = request.certs_dir ? *request.certs_dir : tls::server_certs_dir_for_host(server->host);
  auto bundle = tls::CertBundlePaths::from_dir(dir);

  if (bundle.exists_for_client()) {
    MtlsLogin mtls{std::move(*server), std::move(bundle), std::move(request.username), std::move(request.password),
                   Enrollment::Earlier};
    auto login = perform_mtls_login(ctx, std::move(mtls));
    co_await std::move(login);
    co_return;
  }
  // A directory named by the user is expected to be complete already, so this case ends with a
  // message instead of going on to enrollment.
  if (request.certs_dir) {
    ctx.task.emit(failed(fmt::format("Custom mTLS certs missing in '{}' (need ca.crt, client.crt, client.key). "
                                     "Leave Custom Certs Dir blank for automatic enrollment.",
                                     request.certs_dir->string())));
    co_return;
  }
  // The password goes nowhere on this road: the user has not trusted the server yet.
  request.password = SecretText();
  auto probing = probe_fingerprint(ctx, *server);
  auto fingerprint = co_await std::move(probing);
  if (!fingerprint) {
    ctx.task.emit(failed(fmt::format("Could not reach server for enrollment: {:#}", fingerprint.error())));
    co_return;
  }
  // The task ends with the prompt and keeps no state. Enrollment is a new call to
  // enroll_and_login(), which takes the directory and fingerprint sent here and needs the password
  // again.
  ctx.task.emit(BackendEvent::FingerprintPrompt{server->display_address(), server->host, dir, std::move(*fingerprint)});
}

asio::awaitable<void> enroll_task(SignInContext ctx, EnrollRequest request) {
  auto server = parse_address(request.protocol, request.server_input, request.server_name);
  if (!server) {
    ctx.task.emit(failed(server.error().full()));
    co_return;
  }
  // The username and password are copied, not moved, because the login after a successful
  // enrollment needs both again.
  Request enroll{
      Request::EnrollClient{std::string(CLIENT_VERSION), request.username, request.password.reveal(), client_name()}};
  const SecretsWipedOnExit wiped(enroll);
  auto exchanging = enroll_exchange(ctx, *server, std::move(request.fingerprint), std::move(enroll));
  auto reply = co_await std::move(exchanging);
  if (!reply) {
    ctx.task.emit(failed(fmt::format("Enrollment failed: {:#}", reply.error())));
    co_return;
  }
  // Enrollment only yields certificates. The session itself comes from a second connection, made
  // by perform_mtls_login with the saved bundle; the enrollment connection is closed by now.
  if (auto* issued = reply->get_if<Response::EnrollOk>()) {
    auto saved = tls::save_enrolled_client_certs(request.certs_dir, issued->ca_cert_pem, issued->client_cert_pem,
                                                 issued->client_key_pem);
    // The private key is wiped before the result of the save is looked at, so the failing path
    // clears it as well.
    wipe_secret(issued->client_key_pem);
    if (!saved) {
      ctx.task.emit(failed(fmt::format("Failed to save enrolled certs: {:#}", saved.error())));
      co_return;
    }
    // JustNow ends up as the final field of LoginSucceeded, which tells the window that this login
    // followed a fresh enrollment.
    MtlsLogin mtls{std::move(*server), std::move(*saved), std::move(request.username), std::move(request.password),
                   Enrollment::JustNow};
    auto login = perform_mtls_login(ctx, std::move(mtls));
    co_await std::move(login);
    co_return;
  }
  if (auto* refused = reply->get_if<Response::AuthFailed>()) {
    // A refused enrollment passes on the server's retry delay and attempts left, just as a refused
    // login does.
    ctx.task.emit(LoginFailed{refused->retry_after_secs, std::move(refused->message), refused->attempts_remaining, false});
  } else if (auto* error = reply->get_if<Response::Error>()) {
    ctx.task.emit(failed(std::move(error->message)));
  } else {
    ctx.task.emit(failed(unexpected_text(unexpected::ENROLLMENT, *reply)));
  }
}

// ---- The two operations of the backend ----

SignInContext RemoteBackend::sign_in_context() const {
  // Gathers what a sign-in task needs, so the task does not have to refer back to the backend. The
  // blocking pool is passed as a plain pointer into the runtime and is valid only while the
  // runtime exists.
  return SignInContext{task_context(),
                       connection_,
                       endpoint_slot_,
                       watch_task_,
                       loss_claim_,
                       &runtime_->blocking_pool(),
                       runtime_->executor(),
                       sign_in_timeouts_};
}

void RemoteBackend::login(std::string protocol, std::string server_input, std::string server_name,
                          std::optional<fs::path> certs_dir, std::string username, std::string password) {
  // The previous session is ended first, and sign_in_context() is called afterwards, so the new
  // task starts from the state that disconnect() leaves.
  disconnect(false);
  LoginRequest request{std::move(protocol), std::move(server_input), std::move(server_name),
                       std::move(certs_dir), std::move(username), SecretText(std::move(password))};
  // The lambda is mutable because it moves its captures into the coroutine, which then owns them.
  // It can therefore be called just once.
  spawn([ctx = sign_in_context(), request = std::move(request)]() mutable {
    return sign_in_task(std::move(ctx), std::move(request));
  });
}

void RemoteBackend::enroll_and_login(std::string protocol, std::string server_input, std::string server_name,
                                     fs::path certs_dir, std::string fingerprint, std::string username,
                                     std::string password) {
  disconnect(false);
  EnrollRequest request{std::move(protocol), std::move(server_input), std::move(server_name), std::move(certs_dir),
                        std::move(fingerprint), std::move(username), SecretText(std::move(password))};
  // As in login(), the password is already in a SecretText when it is captured, so moving the
  // request around leaves no copy of it behind.
  spawn([ctx = sign_in_context(), request = std::move(request)]() mutable {
    return enroll_task(std::move(ctx), std::move(request));
  });
}

// The value is read when sign_in_context() builds a task's context, so it has to be set before the
// login() or enroll_and_login() it is meant for.
void RemoteBackend::set_sign_in_timeouts(SignInTimeouts timeouts) { sign_in_timeouts_ = timeouts; }

}  // namespace orvexa::net
