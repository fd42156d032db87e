#include "server.hpp"

#include "frame_io.hpp"
#include "framing/frame.hpp"
#include "handlers.hpp"
#include "on_pool.hpp"
#include "streams.hpp"
#include "test_pki.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/server_config.hpp"
#include "quic/udp_socket.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace orvexa::test_server {
namespace {

using protocol::ErrorCode;
using protocol::Request;
using protocol::Response;

std::string machine_host_name() {
  std::array<char, 256> buf{};
  if (::gethostname(buf.data(), buf.size() - 1) != 0) return "localhost";
  return buf.data();
}

// The CA and server certificate of the state folder, made on first start.
Result<tls::CertBundlePaths> prepare_certificates(const fs::path& dir, const std::vector<std::string>& names) {
  auto paths = tls::CertBundlePaths::from_dir(dir);
  std::error_code ec;
  bool have_ca = fs::exists(paths.ca_cert, ec) && fs::exists(dir / "ca.key", ec);
  if (have_ca && paths.exists_for_server()) return paths;
  try {
    fs::create_directories(dir);
    if (!have_ca) test_support::write_ca(dir, "Orvexa Test Server CA");
    test_support::write_server_cert(dir, dir, names.empty() ? test_support::default_server_names() : names);
  } catch (const std::exception& e) {
    return Error(e.what()).context(fmt::format("cannot create the server certificates in {}", dir.string()));
  }
  return paths;
}

}  // namespace

struct TestServer::Impl {
  Impl(Jail jail, fs::path trash, UserTable users, LockoutPolicy policy, SteadyClock clock)
      : ctx(std::move(jail), std::move(trash), std::move(users), policy, std::move(clock)) {}

  ServerContext ctx;
  fs::path certs;
  asio::thread_pool file_pool{2};  // outlives the loop and every coroutine on it
  // Listings, searches, copies, archives, checksums and sign-ins: work that may take long,
  // kept off the I/O thread that runs every connection. Outlives the loop too.
  asio::thread_pool request_pool{4};
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::shared_ptr<quic::Endpoint> endpoint;
  std::vector<std::thread> threads;

  mutable std::mutex log_mutex;
  mutable std::condition_variable log_changed;
  std::vector<quic::CloseInfo> closes;
  std::size_t accepted = 0;

  asio::awaitable<void> accept_connections() {
    for (;;) {
      Result<std::shared_ptr<quic::Connection>> conn = co_await endpoint->accept();
      if (!conn) co_return;  // the endpoint closed
      {
        std::lock_guard lock(log_mutex);
        ++accepted;
      }
      // On the transport's strand, like the streams it accepts: a stream goes from its
      // arrival to its handler without a hand-off between threads.
      const asio::any_io_executor transport = (*conn)->executor();
      asio::co_spawn(transport, serve_connection(std::move(*conn)), asio::detached);
    }
  }

  asio::awaitable<void> serve_connection(std::shared_ptr<quic::Connection> conn) {
    auto session = std::make_shared<Session>(conn->authenticated());
    for (;;) {
      Result<std::shared_ptr<quic::Stream>> stream = co_await conn->accept_stream();
      if (!stream) break;
      // On the transport's strand: each wait on the stream starts and ends without a
      // hand-off between threads.
      asio::co_spawn(conn->executor(), serve_stream(conn, session, std::move(*stream)), asio::detached);
    }
    quic::CloseInfo info = co_await conn->closed();
    {
      std::lock_guard lock(log_mutex);
      closes.push_back(std::move(info));
    }
    log_changed.notify_all();
  }

  asio::awaitable<void> serve_stream(std::shared_ptr<quic::Connection> conn, std::shared_ptr<Session> session,
                                     std::shared_ptr<quic::Stream> stream) {
    framing::FrameResult<Request> request = co_await framing::read_frame<Request>(*stream);
    if (!request) {
      // A request that arrived whole but does not decode gets an answer; a broken stream none.
      if (request.error().is<framing::FrameError::Codec>()) {
        Response reply{Response::Error{ErrorCode::ProtocolError, request.error().message()}};
        Status sent = co_await send_record(*stream, reply);
        if (sent) (void)co_await stream->finish();
      }
      co_return;
    }
    // Every stream is served on the transport's strand, so each wait on it starts and ends
    // without a hand-off between threads; what blocks runs on a pool (file streams on the
    // file pool, every other request on the request pool).
    if (std::optional<Fault> fault = ctx.misbehaviour.take(request->index())) {
      co_await misbehave(*conn, *stream, *request, *session, std::move(*fault));
    } else {
      Status outcome = co_await answer(*stream, *request, *session, {}, std::nullopt);
      if (!outcome) co_return;
      (void)co_await stream->finish();
    }
    // The client finishes its side right after its request (or its last chunk): wait for
    // that end, so dropping the stream does not ask it to stop sending while its finish is
    // still on the way, which would fail that finish.
    std::array<std::uint8_t, 256> rest{};
    for (;;) {
      Result<std::size_t> n = co_await stream->read_some(rest);
      if (!n || *n == 0) break;
    }
  }

  // The real answer; a fault may cut a file read short or replace a file write's last reply.
  asio::awaitable<Status> answer(quic::Stream& stream, const Request& request, Session& session,
                                 ReadFault read_fault, std::optional<Response> final_reply) {
    if (!is_stream_request(request)) {
      auto job = [this, &session, &request] { return handle_request(ctx, session, request); };
      auto handled = on_pool(&request_pool, std::move(job));
      Response reply = co_await std::move(handled);
      Status sent = co_await send_reply(stream, reply);
      co_return sent;
    }
    if (!session.user()) {
      Response refused{Response::Error{ErrorCode::Unauthorized, "sign in first"}};
      Status sent = co_await send_record(stream, refused);
      co_return sent;
    }
    Status outcome = ok_status();
    if (auto read = request.get_if<Request::StreamRead>()) {
      outcome = co_await serve_stream_read(ctx, *read, stream, read_fault);
    } else if (auto write = request.get_if<Request::StreamWrite>()) {
      outcome = co_await serve_stream_write(ctx, *write, stream, stream, std::move(final_reply));
    } else if (auto watch = request.get_if<Request::WatchDir>()) {
      outcome = co_await serve_watch(ctx, *watch, stream, stream);
    }
    co_return outcome;
  }

  asio::awaitable<void> misbehave(quic::Connection& conn, quic::Stream& stream, const Request& request,
                                  Session& session, Fault fault) {
    switch (fault.kind) {
      case Fault::Kind::Reply: {
        Status sent = co_await send_record(stream, *fault.response);
        if (sent) (void)co_await stream.finish();
        break;
      }
      case Fault::Kind::RawBytes: {
        Status sent = co_await stream.write_all(fault.bytes);
        if (sent) (void)co_await stream.finish();
        break;
      }
      case Fault::Kind::CloseStream: (void)co_await stream.finish(); break;
      case Fault::Kind::NeverAnswer: {
        // Holds the stream until the client gives up on it or the connection ends.
        std::array<std::uint8_t, 256> sink{};
        for (;;) {
          Result<std::size_t> n = co_await stream.read_some(sink);
          if (!n || *n == 0) break;
        }
        break;
      }
      case Fault::Kind::CloseConnection: conn.close(0, "test server fault"); break;
      case Fault::Kind::CutStream:
      case Fault::Kind::StallStream:
      case Fault::Kind::AnnounceSize:
      case Fault::Kind::FinalReply: {
        ReadFault bent;
        if (fault.kind == Fault::Kind::CutStream || fault.kind == Fault::Kind::StallStream) bent.cut_after = fault.cut_after;
        if (fault.kind == Fault::Kind::AnnounceSize) bent.announced = fault.announced;
        Status outcome = co_await answer(stream, request, session, bent, std::move(fault.response));
        if (outcome && !fault.bytes.empty()) outcome = co_await stream.write_all(fault.bytes);
        if (!outcome) break;
        if (fault.kind == Fault::Kind::StallStream) {
          (void)co_await conn.closed();
          break;
        }
        (void)co_await stream.finish();
        break;
      }
      case Fault::Kind::EndlessStream: {
        Response meta{Response::StreamMeta{kStreamChunkSize, 0}};
        Status sent = co_await send_record(stream, meta);
        const protocol::StreamChunk chunk{std::vector<std::uint8_t>(kStreamChunkSize, 0x5a), false};
        // Ends when the client stops reading: its stop-sending fails the write.
        while (sent) sent = co_await send_record(stream, chunk);
        break;
      }
    }
  }

  // Closing the endpoint fails every pending operation of its connections and streams, so
  // each coroutine ends and the threads run out of work. (Stopping the loop instead would
  // strand coroutines inside the transport, which holds them and is held by them.)
  void stop() {
    if (endpoint) endpoint->close(0, "test server stopping");
    work.reset();
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
    threads.clear();
  }
};

Result<std::unique_ptr<TestServer>> TestServer::start(ServerOptions options) {
  auto jail = Jail::open(options.served_folder);
  if (!jail) return std::move(jail).error();
  const fs::path certs = options.state_folder / "certs";
  auto paths = prepare_certificates(certs, options.certificate_names);
  if (!paths) return std::move(paths).error();
  // Clients without a certificate are admitted so they can enroll; Login checks for one.
  auto config = tls::build_server_config(*paths, true);
  if (!config) return std::move(config).error().context("cannot configure the server's TLS");

  auto impl = std::make_unique<Impl>(std::move(*jail), options.state_folder / "trash", std::move(options.users),
                                     options.lockout, std::move(options.clock));
  impl->ctx.hostname = options.hostname.empty() ? machine_host_name() : options.hostname;
  impl->certs = certs;
  impl->ctx.file_pool = &impl->file_pool;
  impl->ctx.issue_certificate = [paths = *paths](std::string_view user) -> Result<IssuedCertificate> {
    auto issued = tls::issue_client_cert_bundle(paths, user);
    if (!issued) return std::move(issued).error();
    return IssuedCertificate{std::move(issued->ca_cert_pem), std::move(issued->client_cert_pem),
                             std::move(issued->client_key_pem)};
  };

  auto socket = tls::bind_tuned_udp_socket(impl->io.get_executor(), options.listen);
  if (!socket) return std::move(socket).error().context(fmt::format("cannot listen on {}", options.listen.address().to_string()));
  auto endpoint = quic::Endpoint::server(std::move(*socket), std::move(*config));
  if (!endpoint) return std::move(endpoint).error();
  impl->endpoint = std::move(*endpoint);

  asio::co_spawn(impl->io, impl->accept_connections(), asio::detached);
  for (unsigned i = 0; i < std::max(1u, options.threads); ++i) {
    impl->threads.emplace_back([io = &impl->io] { io->run(); });
  }
  return std::unique_ptr<TestServer>(new TestServer(std::move(impl)));
}

TestServer::TestServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TestServer::~TestServer() { impl_->stop(); }

asio::ip::udp::endpoint TestServer::endpoint() const { return impl_->endpoint->local_endpoint(); }
fs::path TestServer::certs_dir() const { return impl_->certs; }
fs::path TestServer::served_folder() const { return impl_->ctx.jail.root(); }
Misbehaviour& TestServer::misbehaviour() { return impl_->ctx.misbehaviour; }
const WatchCounter& TestServer::active_watches() const { return impl_->ctx.active_watches; }

std::vector<quic::CloseInfo> TestServer::closed_connections() const {
  std::lock_guard lock(impl_->log_mutex);
  return impl_->closes;
}

bool TestServer::wait_for_closed_connections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->log_mutex);
  return impl_->log_changed.wait_for(lock, timeout, [&] { return impl_->closes.size() >= count; });
}

std::size_t TestServer::accepted_connections() const {
  std::lock_guard lock(impl_->log_mutex);
  return impl_->accepted;
}

}  // namespace orvexa::test_server
