// One big transfer on loopback over plain TCP, GnuTLS TLS 1.3 over TCP and one QUIC stream
// in each direction, with throughput and the CPU time each side spent per GiB, and QUIC's
// throughput as a ratio of TLS over TCP's with the client's CPU time beside it.
//
//   cmake --build build --target bench_quic_throughput
//   build/bench/bench_quic_throughput [MiB] [--no-offload] [--network-sized] [--quic-only]
//
// MiB defaults to 1024. --no-offload: one system call per datagram. --network-sized: the
// datagrams of a real network (1452 bytes and path MTU probing) instead of loopback's 64 KiB.
// --quic-only leaves out the plain TCP run (for profiling; TLS stays as the reference).
// Run by hand on an idle machine (not part of ctest), several times: take each ratio within
// one run. Each side runs on threads of its own, so the CPU times are per side: the QUIC
// endpoint of each side is one io_context thread.

#include "quic/quic.hpp"
#include "scratch_dir.hpp"
#include "test_pki.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvexa;
using Clock = std::chrono::steady_clock;

// Moves the same number of bytes through TCP, TLS and QUIC on loopback and measures elapsed time
// and the CPU time of each side. Each run makes its own connection, gives the two ends separate
// threads and fills an Outcome, which main prints and sets against the TLS run. The TCP and TLS
// threads read their own CPU clocks before they end. The QUIC threads live on inside a Side, so
// run_quic reads their clocks from outside, before and after the transfer.
constexpr std::size_t kChunk = 256 * 1024;

// CPU time the calling thread has used since it started. To measure one phase, subtract an earlier
// reading, as run_tls does to leave out the handshake.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads another thread's CPU clock from outside, so it must be called before that thread is
// joined. Returns 0 when the clock cannot be read.
double cpu_of(std::thread& t) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sender and receiver follow the direction of the bulk data, not the client and server roles: in a
// QUIC download the server is the sender. seconds must be set before print or rate divides by it.
struct Outcome {
  std::string name;
  double seconds = 0;
  double sender_cpu = 0;
  double receiver_cpu = 0;
  std::uint64_t bytes = 0;
};

// Speed is in decimal megabytes but CPU time is per binary GiB: 1024 MiB in 0.5 s prints as 2147
// MB/s, while 0.3 CPU seconds for it print as 0.30.
void print(const Outcome& o) {
  double gib = static_cast<double>(o.bytes) / (1024.0 * 1024 * 1024);
  std::printf("%-34s %9.0f MB/s   sender %5.2f CPU s/GiB   receiver %5.2f CPU s/GiB\n", o.name.c_str(),
              static_cast<double>(o.bytes) / o.seconds / 1e6, o.sender_cpu / gib, o.receiver_cpu / gib);
  // Shows each result as soon as its run ends, even when stdout is a pipe.
  std::fflush(stdout);
}

// A connected pair of loopback TCP sockets.
std::pair<int, int> tcp_pair() {
  int lst = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one, and getsockname writes the chosen port back into
  // this address for connect to use.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lst, 1) != 0 ||
      ::getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("tcp listen failed");
  int cli = ::socket(AF_INET, SOCK_STREAM, 0);
  // One thread can do both ends: the listening queue completes the connection before accept is
  // called.
  if (::connect(cli, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("tcp connect failed");
  int srv = ::accept(lst, nullptr, nullptr);
  ::close(lst);
  // Turns off Nagle's algorithm on both ends, so a small last segment is not held back until
  // earlier data is acknowledged.
  int one = 1;
  ::setsockopt(cli, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(srv, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The caller owns both descriptors and closes them.
  return {cli, srv};
}

// Sends from one thread and reads on another until the stream ends. The clock starts before the
// threads do, so the time includes starting them.
Outcome run_tcp(std::uint64_t total) {
  auto [a, b] = tcp_pair();
  Outcome o{"TCP", 0, 0, 0, total};
  std::vector<std::uint8_t> src(kChunk, 0x5a);
  auto t0 = Clock::now();
  std::thread sender([&, a = a] {
    std::uint64_t left = total;
    while (left > 0) {
      // send may take fewer bytes than offered, so only n is subtracted from what is left.
      ssize_t n = ::send(a, src.data(), std::min<std::uint64_t>(left, kChunk), 0);
      if (n <= 0) break;
      left -= static_cast<std::uint64_t>(n);
    }
    ::shutdown(a, SHUT_WR);
    o.sender_cpu = thread_cpu_seconds();
  });
  std::thread receiver([&, b = b] {
    std::vector<std::uint8_t> buf(kChunk);
    while (::recv(b, buf.data(), buf.size(), 0) > 0) {
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    o.receiver_cpu = thread_cpu_seconds();
  });
  // Each thread writes fields of its own in o, and the joins make those writes visible before o is
  // returned.
  sender.join();
  receiver.join();
  ::close(a);
  ::close(b);
  return o;
}

// GnuTLS reports errors as negative codes; zero and positive results pass.
void check_tls(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(fmt::format("{}: {}", what, gnutls_strerror(rc)));
}

// Leaves a single protocol version and a single cipher to negotiate, so the connection matches the
// name that run_tls prints.
constexpr const char* kTlsPriority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM";

// The sending end is the TLS server and the receiving end the client. Each thread completes its
// handshake before it takes its first CPU reading, and the clock starts after the client's
// handshake, so the figures describe the transfer.
Outcome run_tls(std::uint64_t total, const std::filesystem::path& pki) {
  auto [a, b] = tcp_pair();
  Outcome o{"TLS 1.3 over TCP (AES-128-GCM)", 0, 0, 0, total};
  gnutls_certificate_credentials_t server_creds, client_creds;
  gnutls_certificate_allocate_credentials(&server_creds);
  gnutls_certificate_allocate_credentials(&client_creds);
  check_tls(gnutls_certificate_set_x509_key_file(server_creds, (pki / "server.crt").c_str(), (pki / "server.key").c_str(),
                                                 GNUTLS_X509_FMT_PEM),
            "server key");
  auto make = [&](int fd, bool server) {
    gnutls_session_t s;
    check_tls(gnutls_init(&s, server ? GNUTLS_SERVER : GNUTLS_CLIENT), "gnutls_init");
    check_tls(gnutls_priority_set_direct(s, kTlsPriority, nullptr), "priority");
    gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, server ? server_creds : client_creds);
    gnutls_transport_set_int(s, fd);
    return s;
  };
  gnutls_session_t tx = make(a, true), rx = make(b, false);
  std::vector<std::uint8_t> src(kChunk, 0x5a);
  // Holds the sender back after its handshake until the receiver has set t0, so no payload leaves
  // before the clock runs.
  std::promise<void> ready;
  auto ready_f = ready.get_future().share();
  std::chrono::steady_clock::time_point t0;
  std::thread sender([&] {
    int rc;
    // A handshake call can return a non-fatal code that means it should be called again; success
    // or a fatal error ends the loop.
    do rc = gnutls_handshake(tx);
    while (rc < 0 && !gnutls_error_is_fatal(rc));
    check_tls(rc, "server handshake");
    ready_f.wait();
    double cpu0 = thread_cpu_seconds();
    std::uint64_t left = total;
    while (left > 0) {
      // Up to 131072 bytes are offered, but one call sends at most one record and returns how much
      // it took, hence the loop.
      ssize_t n = gnutls_record_send(tx, src.data(), std::min<std::uint64_t>(left, 16384 * 8));
      if (n <= 0) break;
      left -= static_cast<std::uint64_t>(n);
    }
    // Sends the closing alert without waiting for the peer's. The receiver's gnutls_record_recv
    // then returns 0 and its loop ends.
    gnutls_bye(tx, GNUTLS_SHUT_WR);
    o.sender_cpu = thread_cpu_seconds() - cpu0;
  });
  std::thread receiver([&] {
    int rc;
    do rc = gnutls_handshake(rx);
    while (rc < 0 && !gnutls_error_is_fatal(rc));
    check_tls(rc, "client handshake");
    double cpu0 = thread_cpu_seconds();
    t0 = Clock::now();
    ready.set_value();
    std::vector<std::uint8_t> buf(kChunk);
    while (gnutls_record_recv(rx, buf.data(), buf.size()) > 0) {
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    o.receiver_cpu = thread_cpu_seconds() - cpu0;
  });
  sender.join();
  receiver.join();
  // The sessions refer to the credentials, so they are released first.
  gnutls_deinit(tx);
  gnutls_deinit(rx);
  gnutls_certificate_free_credentials(server_creds);
  gnutls_certificate_free_credentials(client_creds);
  ::close(a);
  ::close(b);
  return o;
}

asio::ip::udp::socket udp_socket(asio::io_context& io) {
  asio::ip::udp::socket s(io, asio::ip::udp::v4());
  // A refused buffer size ends up in ec instead of throwing, and the run goes on with whatever
  // buffer the socket has.
  asio::error_code ec;
  s.set_option(asio::socket_base::receive_buffer_size(8 << 20), ec);
  s.set_option(asio::socket_base::send_buffer_size(8 << 20), ec);
  s.bind({asio::ip::make_address("127.0.0.1"), 0});
  s.non_blocking(true);
  return s;
}

// Without paths the credentials carry no certificate, which is how the client side uses it; the
// server passes its certificate and key.
std::shared_ptr<tls::Credentials> creds(const std::filesystem::path& crt = {}, const std::filesystem::path& key = {}) {
  gnutls_certificate_credentials_t c;
  gnutls_certificate_allocate_credentials(&c);
  if (!crt.empty()) check_tls(gnutls_certificate_set_x509_key_file(c, crt.c_str(), key.c_str(), GNUTLS_X509_FMT_PEM), "key");
  return std::make_shared<tls::Credentials>(c);
}

// An io_context on one thread of its own: one side of the transfer.
struct Side {
  asio::io_context io;
  // Members are built in declaration order: the guard has to exist before the thread calls run,
  // which would otherwise find no work and return at once.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
  // Dropping the guard lets run return, but only once no other work is left, so an operation still
  // pending keeps join waiting.
  ~Side() {
    work.reset();
    thread.join();
  }
};

// Runs a coroutine on the io_context's thread and blocks the caller until its result arrives. It
// must not be called from the thread that runs io, which would then wait for itself.
template <typename T>
T wait(asio::io_context& io, asio::awaitable<T> aw) {
  std::promise<T> p;
  auto f = p.get_future();
  // The lambda captures nothing: its parameters are kept in the coroutine frame, while captures
  // would vanish with the temporary lambda before the coroutine finishes.
  asio::co_spawn(io, [](asio::awaitable<T> aw, std::promise<T>& p) -> asio::awaitable<void> {
    T v = co_await std::move(aw);
    p.set_value(std::move(v));
  }(std::move(aw), p), asio::detached);
  return f.get();
}

asio::awaitable<Status> send_bytes(std::shared_ptr<quic::Stream> s, std::uint64_t total) {
  std::vector<std::uint8_t> src(kChunk, 0x5a);
  for (std::uint64_t left = total; left > 0;) {
    // The last piece may be shorter: 600 KiB go out as 256, 256 and 88 KiB.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
    if (auto st = co_await s->write_all(std::span(src.data(), n)); !st) co_return st;
    left -= n;
  }
  // Marks the end of the stream, which is what lets drain on the other side stop and return its
  // count.
  co_return co_await s->finish();
}

// Counts bytes until a read yields 0, the end of the stream. A failed read returns its error
// instead of the partial count.
asio::awaitable<Result<std::uint64_t>> drain(std::shared_ptr<quic::Stream> s) {
  std::vector<std::uint8_t> buf(kChunk);
  std::uint64_t got = 0;
  for (;;) {
    auto n = co_await s->read_some(buf);
    if (!n) co_return std::move(n).error();
    if (*n == 0) co_return got;
    got += *n;
  }
}

struct QuicRun {
  bool offload = true;
  bool network_sized = false;
};

// The client connects and opens the stream in both cases; down only decides which end sends the
// bulk. Connection and stream are ready before the clocks are read, so their setup is not counted.
Outcome run_quic(std::uint64_t total, const std::filesystem::path& pki, bool down, QuicRun how) {
  // Declared first and so destroyed last: their threads are still running while the endpoints and
  // the connection declared below go away.
  Side server_side, client_side;
  tls::TransportConfig transport;
  // The same transport settings go into both configurations, so both ends size datagrams alike.
  transport.large_datagrams_on_loopback = !how.network_sized;
  tls::QuicServerConfig scfg;
  scfg.transport = transport;
  scfg.credentials = creds(pki / "server.crt", pki / "server.key");
  scfg.allow_unauthenticated = true;
  scfg.verify_client = [](gnutls_session_t) { return tls::PeerCheck{true, false, ""}; };
  quic::EndpointOptions opts;
  opts.udp_offload = how.offload;
  auto server = *quic::Endpoint::server(udp_socket(server_side.io), scfg, opts);
  auto client = *quic::Endpoint::client(udp_socket(client_side.io), opts);

  std::promise<std::uint64_t> server_got;
  asio::co_spawn(server_side.io, [](std::shared_ptr<quic::Endpoint> ep, bool down, std::uint64_t total,
                                    std::promise<std::uint64_t>& got) -> asio::awaitable<void> {
    auto c = co_await ep->accept();
    if (!c) co_return;
    auto s = co_await (*c)->accept_stream();
    if (!s) co_return;
    if (down) {
      // Waits for the client's first byte, which it sends after starting the clock. The stream
      // also needs traffic from its opener before the server can learn that it exists.
      std::uint8_t b[1];
      (void)co_await (*s)->read_some(b);
      auto sending = send_bytes(*s, total);
      (void)co_await std::move(sending);
      got.set_value(0);
    } else {
      auto draining = drain(*s);
      auto n = co_await std::move(draining);
      got.set_value(n ? *n : 0);
    }
    auto closing = (*c)->closed();  // keep the connection until the client is done
    (void)co_await std::move(closing);
  }(server, down, total, server_got), asio::detached);

  tls::QuicClientConfig ccfg;
  ccfg.credentials = creds();
  ccfg.transport = transport;
  ccfg.verify_server = [](gnutls_session_t, std::string_view) { return tls::PeerCheck{true, true, ""}; };
  auto conn = wait(client_side.io, client->connect(server->local_endpoint(), "localhost", ccfg));
  if (!conn) throw std::runtime_error(conn.error().full());
  auto stream = wait(client_side.io, (*conn)->open_stream());
  if (!stream) throw std::runtime_error(stream.error().full());

  Outcome o{fmt::format("QUIC one stream, {}{}{}", down ? "server->client" : "client->server",
                        how.offload ? "" : " (no offload)", how.network_sized ? " (network sized)" : ""),
            0, 0, 0, total};
  double server_cpu0 = cpu_of(server_side.thread), client_cpu0 = cpu_of(client_side.thread);
  auto t0 = Clock::now();
  if (down) {
    // The server does not look at the value; the byte's arrival is the signal to start sending.
    std::uint8_t go = 'D';
    (void)wait(client_side.io, (*stream)->write_all(std::span(&go, 1)));
    auto got = wait(client_side.io, drain(*stream));
    if (!got || *got != total) throw std::runtime_error("short download");
  } else {
    auto st = wait(client_side.io, send_bytes(*stream, total));
    if (!st) throw std::runtime_error(st.error().full());
    // Waits until the server has read to the end of the stream, so the time covers delivery and
    // not just handing the bytes to the client's stream.
    if (server_got.get_future().get() != total) throw std::runtime_error("short upload");
  }
  o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  double server_cpu = cpu_of(server_side.thread) - server_cpu0, client_cpu = cpu_of(client_side.thread) - client_cpu0;
  // In a download the server sends and the client receives; in an upload the roles swap.
  o.sender_cpu = down ? server_cpu : client_cpu;
  o.receiver_cpu = down ? client_cpu : server_cpu;
  if (down) std::fprintf(stderr, "  (GSO %s, GRO %s)\n", client->uses_gso() ? "on" : "off", client->uses_gro() ? "on" : "off");
  (*conn)->close(0, "done");
  // This drops the shared pointer held in the result; it does not reset the stream on the wire.
  stream->reset();
  conn->reset();
  client->close(0, "done");
  server->close(0, "done");
  return o;
}

double rate(const Outcome& o) { return static_cast<double>(o.bytes) / o.seconds; }

double per_gib(double cpu_seconds, const Outcome& o) {
  return cpu_seconds / (static_cast<double>(o.bytes) / (1024.0 * 1024 * 1024));
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 1024;
  bool quic_only = false;
  QuicRun how;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-offload") == 0)
      how.offload = false;
    else if (std::strcmp(argv[i], "--network-sized") == 0)
      how.network_sized = true;
    else if (std::strcmp(argv[i], "--quic-only") == 0)
      quic_only = true;
    else
      mib = std::stoull(argv[i]);
  }
  const std::uint64_t total = mib << 20;
  // Holds the certificate and key that run_tls and run_quic load, so it has to outlive both.
  orvexa::test_support::ScratchDir dir;
  orvexa::test_support::write_server_pki(dir.path());
  std::printf("%llu MiB on loopback, %s, %s datagrams\n", static_cast<unsigned long long>(mib),
              how.offload ? "UDP offloads when available" : "no UDP offloads", how.network_sized ? "network-sized" : "64 KiB");
  try {
    if (!quic_only) print(run_tcp(total));
    Outcome tls = run_tls(total, dir.path());
    print(tls);
    Outcome down = run_quic(total, dir.path(), true, how);
    print(down);
    Outcome up = run_quic(total, dir.path(), false, how);
    print(up);
    // The client receives going down and sends going up, so its CPU time comes from a different
    // field each time. A ratio of 0.70 means QUIC moved 700 MB/s where TLS moved 1000.
    std::printf("QUIC / TLS-over-TCP throughput: down %.2f (client %.2f CPU s/GiB), up %.2f (client %.2f CPU s/GiB)"
                " (goal: at least 0.7)\n",
                rate(down) / rate(tls), per_gib(down.receiver_cpu, down), rate(up) / rate(tls), per_gib(up.sender_cpu, up));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
