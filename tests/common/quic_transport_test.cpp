// The QUIC transport over real sockets on 127.0.0.1: data integrity, concurrency, stream
// and connection endings, time-outs and cancellation.

#include "quic_fixture.hpp"
#include "quic/udp_socket.hpp"
#include "test_os.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <gnutls/crypto.h>

#include <array>
#include <random>

namespace orvexa::quic::testing {
namespace {

using namespace asio::experimental::awaitable_operators;

// Fills in whole 8-byte words, so the last n % 8 bytes stay zero: for n = 700'001 that is 87'500
// words and one zero byte. The same seed gives the same bytes on each run, so a failing transfer
// can be repeated exactly.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::mt19937_64 rng(seed);
  // The bound is i + 8 <= n, not i < n: a last partial word would make the memcpy run past the end
  // of the vector.
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t x = rng();
    std::memcpy(v.data() + i, &x, 8);
  }
  return v;
}

// Long transfers are compared by digest, so a mismatch prints 32 bytes at most instead of
// megabytes. The array size must match the digest: GnuTLS writes the full 32 bytes of a SHA-256
// through the bare pointer.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> out{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, data.data(), data.size(), out.data());
  return out;
}

// Reads until the peer finishes; an error is returned as is.
asio::awaitable<Result<std::vector<std::uint8_t>>> read_to_end(Stream& s, std::size_t chunk = 65'536) {
  std::vector<std::uint8_t> out;
  // One buffer serves all the reads; `chunk` caps what a single read can return, which lets a test
  // choose how finely data is consumed. It must be above zero, since a zero-byte result is taken
  // below as the end of the stream.
  std::vector<std::uint8_t> buf(chunk);
  for (;;) {
    auto n = co_await s.read_some(buf);
    // Bytes collected so far are thrown away on an error: a caller sees either the whole stream or
    // the reason it broke, not a part that looks whole.
    if (!n) co_return std::move(n).error();
    if (*n == 0) co_return out;
    // Only the first *n bytes are new; what lies behind them in `buf` is left over from earlier,
    // longer reads.
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

// Writes `data` on a new stream and finishes it, while reading the reply to its end.
asio::awaitable<Result<std::vector<std::uint8_t>>> send_and_read_reply(std::shared_ptr<Connection> c,
                                                                     const std::vector<std::uint8_t>& data,
                                                                     std::size_t read_chunk = 65'536) {
  // `s` stays in this coroutine's frame until both halves are done, which read_to_end needs
  // because it takes the stream by reference. `data` is a reference too, so the caller has to keep
  // it alive until the reply is in.
  auto s = co_await c->open_stream();
  if (!s) co_return std::move(s).error();
  // Has no captures: what the coroutine needs is passed as parameters, which are kept in its own
  // frame across suspensions. Captures would live in the lambda object and have to outlive the
  // coroutine separately.
  auto send = [](std::shared_ptr<Stream> s, const std::vector<std::uint8_t>& data) -> asio::awaitable<Status> {
    if (auto st = co_await s->write_all(data); !st) co_return st;
    co_return co_await s->finish();
  };
  // Awaitables are made first: g++ 12 mishandles argument temporaries inside co_await.
  auto sending = send(*s, data);
  auto receiving = read_to_end(**s, read_chunk);
  // Both halves must run at once. Against `echo`, sending everything first can lock up with small
  // windows: the unread reply uses up our window, the echo blocks in its write and stops reading,
  // and then our write gets no more credit. `&&` cancels the other half only on an exception; a
  // failed Status is an ordinary result, so the reading still runs to its own end.
  auto [sent, received] = co_await (std::move(sending) && std::move(receiving));
  // The send error is reported ahead of the read result, as a reply to a request that was not
  // fully sent says little.
  if (!sent) co_return std::move(sent).error();
  co_return received;
}

// Echoes every stream back, then finishes it.
asio::awaitable<void> echo(std::shared_ptr<Connection>, std::shared_ptr<Stream> s) {
  // Lives in the coroutine frame through `std::vector`, so each echoed stream has its own 256 KiB.
  // The write of one piece is awaited before the next read overwrites the buffer, which also
  // passes back-pressure on: while the client grants no credit, this side stops consuming.
  std::vector<std::uint8_t> buf(256 * 1024);
  for (;;) {
    auto n = co_await s->read_some(buf);
    // Leaves without finishing, so a broken stream is not made to look like a complete echo to the
    // client.
    if (!n) co_return;
    if (*n == 0) break;
    if (!co_await s->write_all(std::span(buf.data(), *n))) co_return;
  }
  (void)co_await s->finish();
}

std::string text(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }
// A view, not a copy: the characters must outlive the write. The callers pass literals, or strings
// held in the coroutine frame that awaits the write.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Base of the test fixtures below. GoogleTest builds a new fixture object for each test, so each
// one starts with its own `pki` and shares no endpoint or connection with the others.
class QuicTransportTest : public QuicTest {
 protected:
  // Where a connect from `cli` to `to` stands after `wait` (when it is given up):
  // "still connecting", "connected", or its error.
  std::string connect_outcome(std::shared_ptr<Endpoint> cli, udp::endpoint to, std::chrono::milliseconds wait) {
    // The lambda's parameters are copied into the coroutine frame, and `run` hands back the string
    // that the coroutine returns. `cli` is kept there as well, so the endpoint lives at least as
    // long as the attempt.
    return run([](std::shared_ptr<Endpoint> cli, udp::endpoint to, tls::QuicClientConfig cfg,
                  std::chrono::milliseconds wait) -> asio::awaitable<std::string> {
      auto ex = co_await asio::this_coro::executor;
      asio::steady_timer t(ex, wait);
      // An awaitable does nothing until it is awaited, so the connect really starts together with
      // the timer's wait on the next line.
      auto connecting = cli->connect(to, "localhost", std::move(cfg));
      // `||` gives a variant whose index tells who finished first: 0 for the timer, 1 for the
      // connect. The loser is cancelled and waited for, so a connect that ignored cancellation
      // would hang here. A refused connect is a plain Result and not an exception, so it wins the
      // race and ends the wait early.
      auto v = co_await (t.async_wait(asio::use_awaitable) || std::move(connecting));
      if (v.index() == 0) co_return "still connecting";
      auto& conn = std::get<1>(v);
      co_return conn ? "connected" : conn.error().full();
    }(std::move(cli), to, client_config(pki.path(), pki.path()), wait));
  }

  // Its directory is given to the server as its identity, and to clients both as the CA to trust
  // and as the source of their own certificate. Tests that need a mismatch put another directory
  // in one of those places.
  Pki pki;
};

// Both packet sizes: datagrams as large as loopback carries, and those of a real network.
class RoundTripTest : public QuicTransportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTripTest, SixtyFourMebibytesRoundTripIntact) {
  auto transport = test_transport();
  // Has to be set before the two configs are built from `transport` below. Both ends get it, so
  // both directions run with the same packet sizes.
  transport.large_datagrams_on_loopback = GetParam();
  auto srv = server(server_config(pki.path(), false, transport));
  serve(srv, echo);
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path(), transport));
  // The ASSERT macros leave the test with a plain `return`, which a coroutine may not contain.
  // That is why the coroutines in these tests hand errors back as results and the test body judges
  // them.
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  EXPECT_TRUE((*conn)->authenticated());

  const auto data = random_bytes(64u << 20, 1);
  auto got = run([](std::shared_ptr<Connection> c, const std::vector<std::uint8_t>& data)
                     -> asio::awaitable<Result<std::vector<std::uint8_t>>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    auto send = [](std::shared_ptr<Stream> s, const std::vector<std::uint8_t>& data) -> asio::awaitable<Status> {
      // Uneven pieces, so block and packet boundaries never line up.
      std::size_t off = 0, piece = 1;
      // Each round sends min(rest, piece) bytes, so the last piece is cut to fit and `off` ends
      // exactly at the size.
      while (off < data.size()) {
        std::size_t n = std::min(data.size() - off, piece);
        if (auto st = co_await s->write_all(std::span(data).subspan(off, n)); !st) co_return st;
        off += n;
        // Gives 1, 8, 57, 400, 2'801, 19'608, 137'257 and then 960'799 % 300'007 + 1 = 60'779. The
        // + 1 keeps a piece in 1..300'007; a piece of 0 would leave `off` where it is and the loop
        // would never end.
        piece = piece * 7 % 300'007 + 1;
      }
      co_return co_await s->finish();
    };
    // Awaitables are made first: g++ 12 mishandles argument temporaries inside co_await.
    auto sending = send(*s, data);
    // Reads of 10'000 bytes fall out of step with the written pieces as well, so a fault at a
    // block edge would show as wrong bytes.
    auto receiving = read_to_end(**s, 10'000);
    // Sending and receiving overlap because 64 MiB is far more than the path is meant to hold: the
    // echo has to be drained while the rest is still being written.
    auto [sent, received] = co_await (std::move(sending) && std::move(receiving));
    if (!sent) co_return std::move(sent).error();
    co_return received;
  }(*conn, data));
  ASSERT_TRUE(got.ok()) << got.error().full();
  // The length is checked first and ends the test, so a cut-off stream is reported by its size and
  // not just as two unequal digests.
  ASSERT_EQ(got->size(), data.size());
  EXPECT_EQ(sha256(*got), sha256(data));
}

// The suffix becomes part of the test name, so that one of the two sizes can be picked with a
// filter. GoogleTest needs these suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(DatagramSizes, RoundTripTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LargeOnLoopback" : "NetworkSized"; });

// What the wire carries: through a relay on loopback that notes the largest datagram each
// way, a transfer in both directions uses 64 KiB datagrams only when allowed to, and
// otherwise finds by path MTU discovery that the path carries more than the 1,200 bytes a
// connection starts with: the largest size discovery probes (1,492 less 48), within the
// 1,452 bytes of the setting.
TEST_F(QuicTransportTest, DatagramSizeFollowsTheSetting) {
  struct Case {
    bool large;
    std::size_t at_least;  // the largest datagram seen, each way
    std::size_t at_most;
  };
  // The two ranges do not overlap, so a setting that had no effect fails one of the cases: 16'000
  // is out of reach for network-sized packets, and 1'452 is far below a large one. The low end
  // 1'444 is 1'492 - 48, which a connection that stayed at 1'200 would miss.
  for (Case c : {Case{true, 16'000, 65'000}, Case{false, 1'444, 1'452}}) {
    // Both cases run through the same lines; the trace puts the name of the current one into any
    // failure message.
    SCOPED_TRACE(c.large ? "large on loopback" : "network sized");
    auto transport = test_transport();
    transport.large_datagrams_on_loopback = c.large;
    auto srv = server(server_config(pki.path(), false, transport));
    serve(srv, echo);
    // Needs the server's port, so it comes after the server; the client is then pointed at the
    // relay and not at `srv`. The certificate is checked against the name "localhost", so the
    // detour does not disturb the handshake.
    Relay relay(io_, srv->local_endpoint());
    auto cli = client();
    auto conn = run(cli->connect(relay.endpoint(), "localhost", client_config(pki.path(), pki.path(), transport)));
    ASSERT_TRUE(conn.ok()) << conn.error().full();
    // The echo sends the same 2 MiB back, which gives both directions enough traffic to leave the
    // starting packet size behind.
    const auto data = random_bytes(2u << 20, 2);
    auto got = run([](std::shared_ptr<Connection> c, const std::vector<std::uint8_t>& data)
                       -> asio::awaitable<Result<std::vector<std::uint8_t>>> {
      auto s = co_await c->open_stream();
      if (!s) co_return std::move(s).error();
      // Unlike send_and_read_reply, this writes everything before it reads anything. The windows
      // and buffers of both ends must be able to take in what the echo returns meanwhile; with
      // windows as small as in the flow control tests below, this order would stall.
      if (auto st = co_await (*s)->write_all(data); !st) co_return std::move(st).error();
      if (auto st = co_await (*s)->finish(); !st) co_return std::move(st).error();
      co_return co_await read_to_end(**s);
    }(*conn, data));
    ASSERT_TRUE(got.ok()) << got.error().full();
    EXPECT_EQ(sha256(*got), sha256(data));
    // Each direction is checked on its own, as the two ends size their datagrams separately and
    // one could grow while the other stays small.
    for (std::size_t largest : {relay.largest_to_server(), relay.largest_to_client()}) {
      EXPECT_GE(largest, c.at_least);
      EXPECT_LE(largest, c.at_most);
    }
  }
}

// Many requests at once, each on its own stream; with a small stream limit on the server
// most must wait for credit that only comes back as earlier streams close.
constexpr int kStreams = 200;

// The parameter is the number of streams the server lets the client have open at once.
class ConcurrentStreamsTest : public QuicTransportTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(ConcurrentStreamsTest, EveryRequestGetsItsOwnReply) {
  auto transport = test_transport();
  // Set on the server only: in QUIC the receiving side grants the stream credit, so this is what
  // limits the client. The client's own config below is left at its defaults.
  transport.max_bidi_streams = GetParam();
  auto srv = server(server_config(pki.path(), false, transport));
  serve(srv, [](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    // Reads the request to its end before answering, so the reply repeats it in full. A mix-up
    // between streams then shows up as the wrong text.
    auto req = co_await read_to_end(*s);
    if (!req) co_return;
    std::string reply = "reply to " + text(*req);
    if (co_await s->write_all(bytes(reply))) (void)co_await s->finish();
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();

  // Starts all requests, then sleeps until the last completion handler wakes it. The counter and
  // the list are shared pointers held by the handlers as well.
  auto failures = run([](std::shared_ptr<Connection> c, asio::io_context& io) -> asio::awaitable<std::vector<std::string>> {
    auto failures = std::make_shared<std::vector<std::string>>();
    auto remaining = std::make_shared<std::atomic<int>>(kStreams);
    auto ex = co_await asio::this_coro::executor;
    // Used as an event and not as a clock: it never expires by itself, and cancelling it is the
    // signal that the last request is done.
    asio::steady_timer all_done(ex, asio::steady_timer::time_point::max());
    for (int i = 0; i < kStreams; ++i) {
      // Each request gets a strand of its own, so nothing orders them against each other and the
      // connection is used from many tasks at once.
      asio::co_spawn(
          asio::make_strand(io),
          [](std::shared_ptr<Connection> c, int i) -> asio::awaitable<std::string> {
            // Waits here while the limit is used up. With a limit of 7, at most 7 of the 200
            // streams get through at first and the other 193 go on as earlier ones close. An empty
            // string at the end means success, anything else describes the failure.
            auto s = co_await c->open_stream();
            if (!s) co_return s.error().full();
            // The padding makes each request a different length: 9 bytes for i = 0 ("request 0"
            // alone) up to 11 + 199 * 97 = 19'314 bytes for i = 199. Replies swapped between
            // streams would differ in length as well as in number.
            std::string req = "request " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 97, 'x');
            if (auto st = co_await (*s)->write_all(bytes(req)); !st) co_return st.error().full();
            if (auto st = co_await (*s)->finish(); !st) co_return st.error().full();
            auto reply = co_await read_to_end(**s);
            if (!reply) co_return reply.error().full();
            if (text(*reply) != "reply to " + req) co_return "wrong reply on stream " + std::to_string(i);
            co_return std::string();
          }(c, i),
          asio::bind_executor(all_done.get_executor(), [&, failures, remaining](std::exception_ptr, std::string f) {
            // Runs on the waiting coroutine's executor and not on the request's strand: handlers
            // on 200 separate strands could touch the list and the timer at the same time.
            if (!f.empty()) failures->push_back(f);
            // Comes after the push_back, so the list is complete when the last handler wakes the
            // waiter.
            if (--*remaining == 0) all_done.cancel();
          }));
    }
    asio::error_code ec;
    // cancel() only ends a wait that has already begun; one that came earlier would be lost and
    // this would sleep for ever. So no co_await may be put between the spawning loop and this
    // line. The cancelled wait reports an error by design, and redirect_error keeps it from being
    // thrown.
    co_await all_done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    co_return *failures;
  }(*conn, io_));
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
}

// 256 is above kStreams, so no request has to wait for credit; 7 is far below it and makes most of
// them wait.
INSTANTIATE_TEST_SUITE_P(StreamLimits, ConcurrentStreamsTest, ::testing::Values(256, 7));

// What the server's reader sees when the client ends its send side in different ways.
struct Ending {
  const char* name;
  // Takes the handle by reference so that an ending can also drop it: resetting a copy would leave
  // the test's own handle, and with it the stream, alive.
  std::function<void(std::shared_ptr<Stream>&)> end;
  const char* expect;  // "" for a clean end of stream
};

class StreamEndingTest : public QuicTransportTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(StreamEndingTest, PeerTellsResetFromEndOfStream) {
  // Shared between the test and the server's handler. A promise takes a value once, which fits
  // because the client opens a single stream.
  auto seen = std::make_shared<std::promise<std::string>>();
  auto srv = server(server_config(pki.path()));
  serve(srv, [seen](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    auto r = co_await read_to_end(*s);
    // The bytes are part of the text on a clean end, so the test also proves that nothing sent
    // before the finish was lost.
    seen->set_value(r ? "EOF after " + text(*r) : r.error().full());
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto s = run([](std::shared_ptr<Connection> c) -> asio::awaitable<std::shared_ptr<Stream>> {
    auto s = co_await c->open_stream();
    // EXPECT and not ASSERT, since this is a coroutine; see how the test body uses ASSERT for what
    // it must not continue without.
    EXPECT_TRUE(s.ok());
    EXPECT_TRUE((co_await (*s)->write_all(bytes("hello"))).ok());
    // Passes the handle out so that the stream outlives this coroutine. The test then holds it
    // alone, which the DroppedHandle case relies on.
    co_return *s;
  }(*conn));
  GetParam().end(s);
  // Blocks the test's thread until the server's handler has seen the ending; the handler runs on
  // the threads of `io_`.
  std::string got = seen->get_future().get();
  // Wrapped in a std::string because `expect` is a plain char pointer, and comparing it with ""
  // would compare addresses.
  if (std::string(GetParam().expect).empty())
    EXPECT_EQ(got, "EOF after hello");
  else
    EXPECT_NE(got.find(GetParam().expect), std::string::npos) << got;
}

// Two of the endings look alike but differ: `s->reset(7)` is the stream's own reset and carries a
// code, while `s.reset()` lets go of the shared pointer, which the peer sees as a reset with code
// 0.
INSTANTIATE_TEST_SUITE_P(
    Endings, StreamEndingTest,
    ::testing::Values(Ending{"Finish",
                             [](std::shared_ptr<Stream>& s) {
                               // The lambda belongs to no test object and so has no `io_` to use;
                               // the static run_on on the system executor stands in for `run`.
                               EXPECT_TRUE(QuicTest::run_on(asio::system_executor(), s->finish()).ok());
                             },
                             ""},
                      Ending{"ResetWithCode", [](std::shared_ptr<Stream>& s) { s->reset(7); }, "reset by peer (code 7)"},
                      // An aborted task only drops its handle: the stream must still end.
                      Ending{"DroppedHandle", [](std::shared_ptr<Stream>& s) { s.reset(); }, "reset by peer (code 0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuicTransportTest, DroppedStreamStopsThePeersWrites) {
  auto write_error = std::make_shared<std::promise<std::string>>();
  auto srv = server(server_config(pki.path()));
  serve(srv, [write_error](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    std::vector<std::uint8_t> chunk(64 * 1024, 'w');
    std::uint8_t b[1];
    (void)co_await s->read_some(b);  // the request
    // Has no other way out than a failing write. If dropping the client's stream did not reach the
    // server, this would block on credit and the test would wait for the promise.
    for (;;) {
      if (auto st = co_await s->write_all(chunk); !st) {
        write_error->set_value(st.error().full());
        co_return;
      }
    }
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  run([](std::shared_ptr<Connection> c) -> asio::awaitable<int> {
    auto s = co_await c->open_stream();
    EXPECT_TRUE(s.ok());
    (void)co_await (*s)->write_all(bytes("watch"));
    std::vector<std::uint8_t> buf(1000);
    // One successful read proves that the server is in its writing loop, so the drop that follows
    // really hits a stream in use.
    EXPECT_TRUE((co_await (*s)->read_some(buf)).ok());
    co_return 0;  // the stream handle goes away here, mid-stream
  }(*conn));
  std::string err = write_error->get_future().get();
  // The drop must reach the writer as a stop of its sending side; a connection that went away
  // would give another text and fail here.
  EXPECT_NE(err.find("stopped by peer"), std::string::npos) << err;
}

// A server may answer once it has the whole request and drop its stream before the
// client's end of stream arrives: the drop stops the client's send side. The client's
// finish after that loses nothing (the server acknowledged every byte of the request), so
// it succeeds whenever it comes; only more data is refused.
TEST_F(QuicTransportTest, FinishAfterPeerStoppedWithEverythingAcknowledgedSucceeds) {
  auto srv = server(server_config(pki.path()));
  // Plays two parts, chosen by the first four bytes: "ping" gets an ordinary full exchange,
  // anything else gets the early drop that the test is about.
  serve(srv, [](std::shared_ptr<Connection> c, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    std::vector<std::uint8_t> req(64);
    std::size_t got = 0;
    // A read may return fewer bytes than were sent, so this collects until four are there: both
    // words used by the client, "stop" and "ping", have that length. Each read goes behind the
    // bytes already held, and an end before the fourth byte gives up.
    while (got < 4) {  // the request's words, not its end
      auto n = co_await s->read_some(std::span(req).subspan(got));
      if (!n || *n == 0) co_return;
      got += *n;
    }
    std::string word = text(std::span(req.data(), got));
    if (word == "ping") {
      (void)co_await read_to_end(*s);
      if (co_await s->write_all(bytes("pong"))) (void)co_await s->finish();
      co_return;
    }
    // Answers and finishes without having read the client's end of stream, which is the state the
    // test needs: reply complete, client's sending side still open.
    if (!co_await s->write_all(bytes("reply")) || !co_await s->finish()) co_return;
    // The explicit reset matters because a parameter lives until the coroutine ends, which here
    // would be after the second stream has been opened and written.
    s.reset();  // the stop goes out before the stream opened next
    auto told = co_await c->open_stream();
    if (!told) co_return;
    if (co_await (*told)->write_all(bytes("dropped"))) (void)co_await (*told)->finish();
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto steps = run([](std::shared_ptr<Connection> c) -> asio::awaitable<std::vector<std::string>> {
    // One entry per step, compared as a whole at the end, so that a failure shows how far the
    // exchange got. The early returns give a list with the error alone, which cannot match.
    std::vector<std::string> out;
    auto s = co_await c->open_stream();
    if (!s) co_return std::vector<std::string>{s.error().full()};
    if (auto st = co_await (*s)->write_all(bytes("stop")); !st) co_return std::vector<std::string>{st.error().full()};
    // The server's reply ends cleanly although our own side is still open: the two directions of a
    // stream finish separately.
    auto reply = co_await read_to_end(**s);
    out.push_back(reply ? text(*reply) : reply.error().full());
    auto told = co_await c->accept_stream();  // the server's stop has been read
    if (!told) co_return std::vector<std::string>{told.error().full()};
    auto note = co_await read_to_end(**told);
    out.push_back(note ? text(*note) : note.error().full());
    // A round trip more: our answer to the stop is acknowledged and the stream is gone.
    auto ping = co_await c->open_stream();
    if (!ping) co_return std::vector<std::string>{ping.error().full()};
    (void)co_await (*ping)->write_all(bytes("ping"));
    (void)co_await (*ping)->finish();
    // Reading the pong to its end is what makes this a full round trip; just sending the ping
    // would not wait for anything from the server.
    auto pong = co_await read_to_end(**ping);
    out.push_back(pong ? text(*pong) : pong.error().full());
    // Deliberately late: by now the peer's stop has been handled in full, and the handle must
    // still remember that nothing was lost.
    auto fin = co_await (*s)->finish();
    out.push_back(fin ? "finished" : fin.error().full());
    // The counterpart to the finish above: new data has nowhere to go, so it must fail with the
    // peer's stop and not be dropped silently.
    auto more = co_await (*s)->write_all(bytes("more"));
    out.push_back(more ? "written" : more.error().full());
    co_return out;
  }(*conn));
  // Stream 0 is the first bidirectional stream a QUIC client opens, here the "stop" one. Code 0 is
  // what a dropped handle sends, as the DroppedHandle case above also shows.
  const std::vector<std::string> expected = {"reply", "dropped", "pong", "finished", "stream 0 stopped by peer (code 0)"};
  EXPECT_EQ(steps, expected);
}

TEST_F(QuicTransportTest, PeerReadsCloseCodeAndReason) {
  auto info = std::make_shared<std::promise<std::pair<CloseInfo, std::string>>>();
  auto srv = server(server_config(pki.path()));
  // Accepts by hand instead of through `serve`, since the test needs the connection itself to ask
  // it for its close.
  asio::co_spawn(asio::make_strand(io_), [](std::shared_ptr<Endpoint> srv, auto info) -> asio::awaitable<void> {
    auto c = co_await srv->accept();
    if (!c) co_return;
    // The client opens no stream, so this stays parked until the close arrives; it shows that
    // waiting operations are woken with the reason and not left hanging.
    auto pending = co_await (*c)->accept_stream();  // ends with the close
    auto ci = co_await (*c)->closed();
    // Both views of the close go out together: the structured one from closed(), and the error
    // text of the operation that was waiting.
    info->set_value({ci, pending ? std::string("a stream?") : pending.error().full()});
  }(srv, info), asio::detached);

  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  (*conn)->close(42, "client disconnect");
  // The endpoint is closed straight after the connection with another code. The peer must still
  // read 42: the first close counts, and the endpoint's must neither replace it nor cut off its
  // delivery.
  cli->close(0, "client disconnect");

  auto [ci, pending_error] = info->get_future().get();
  EXPECT_EQ(ci.kind, CloseInfo::Kind::PeerApplication);
  EXPECT_EQ(ci.code, 42u);
  EXPECT_EQ(ci.reason, "client disconnect");
  // The peer's side says "closed by peer" where our own side, further down, says just "closed", so
  // a log shows who ended the connection.
  EXPECT_EQ(pending_error, "connection closed by peer (code 42: client disconnect)");

  // Our own handle fails later operations with the same close.
  auto later = run((*conn)->open_stream());
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().full(), "connection closed (code 42: client disconnect)");
}

// Closing the endpoint alone (sign-out) still tells every peer why.
TEST_F(QuicTransportTest, EndpointCloseReachesPeers) {
  auto info = std::make_shared<std::promise<CloseInfo>>();
  auto srv = server(server_config(pki.path()));
  asio::co_spawn(asio::make_strand(io_), [](std::shared_ptr<Endpoint> srv, auto info) -> asio::awaitable<void> {
    auto c = co_await srv->accept();
    if (!c) co_return;
    auto closing = (*c)->closed();
    // Returns only once the connection has ended, so the promise is set by the close and not by
    // the accept.
    info->set_value(co_await std::move(closing));
  }(srv, info), asio::detached);
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  // The connection itself is not closed here, and `conn` is still held, so the reason can reach
  // the server only through the endpoint.
  cli->close(0, "client disconnect");
  auto ci = info->get_future().get();
  EXPECT_EQ(ci.kind, CloseInfo::Kind::PeerApplication);
  EXPECT_EQ(ci.reason, "client disconnect");
  auto later = run((*conn)->open_stream());
  ASSERT_FALSE(later.ok());
  // Names the endpoint and not the connection, which sets this case apart from a close of the
  // single connection in the test above.
  EXPECT_EQ(later.error().full(), "endpoint closed (code 0: client disconnect)");
}

TEST_F(QuicTransportTest, ClosingThroughOneHandleFailsPendingWorkOfOthers) {
  auto srv = server(server_config(pki.path()));
  // Keeps the stream open without a reply, so the client's read has nothing to return and can end
  // only through the close.
  serve(srv, [](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    (void)co_await read_to_end(*s);  // never answers
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto result = run([](std::shared_ptr<Connection> c) -> asio::awaitable<Result<std::size_t>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    (void)co_await (*s)->write_all(bytes("waiting"));
    // Another task signs out while this read is parked.
    auto ex = co_await asio::this_coro::executor;
    // Posted, not called: a direct call would close the connection before the read below had
    // begun, and the test is about a read that is already waiting. The lambda holds its own copy
    // of the shared pointer.
    asio::post(ex, [c] { c->close(0, "client disconnect"); });
    std::vector<std::uint8_t> buf(10);
    co_return co_await (*s)->read_some(buf);
  }(*conn));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(), "connection closed (code 0: client disconnect)");
}

TEST_F(QuicTransportTest, IdleTimeoutEndsPendingRead) {
  auto transport = test_transport();
  // Short enough for a quick test, yet the handshake and the request must get through without a
  // pause as long as this.
  transport.idle_timeout = 300ms;
  // Longer than the time-out by a factor of 200, so no keep-alive can renew the connection while
  // the read waits.
  transport.keep_alive = 60'000ms;  // no keep-alive inside the time-out
  auto srv = server(server_config(pki.path(), false, transport));
  serve(srv, [](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    (void)co_await read_to_end(*s);
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path(), transport));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto r = run([](std::shared_ptr<Connection> c) -> asio::awaitable<Result<std::size_t>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    (void)co_await (*s)->write_all(bytes("?"));
    std::vector<std::uint8_t> buf(10);
    // No answer comes and no keep-alive is due, so the connection falls silent and this read must
    // be ended by the time-out.
    co_return co_await (*s)->read_some(buf);
  }(*conn));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().full().find("idle time-out"), std::string::npos) << r.error().full();
  // Asked after the connection has already ended: closed() must still report the reason and not
  // wait for a close that is past.
  EXPECT_EQ(run((*conn)->closed()).kind, CloseInfo::Kind::IdleTimeout);
}

TEST_F(QuicTransportTest, VanishedPeerEndsPendingReadDespiteKeepAlive) {
  auto transport = test_transport();
  // Six keep-alive intervals long, so a live peer has several chances to answer before the time
  // runs out.
  transport.idle_timeout = 600ms;
  transport.keep_alive = 100ms;  // keeps a live peer's connection up for ever
  auto srv = server(server_config(pki.path(), false, transport));
  serve(srv, [](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    (void)co_await read_to_end(*s);
  });
  Relay relay(io_, srv->local_endpoint());
  auto cli = client();
  // Goes through the relay, because a peer that vanishes must not say goodbye: closing the server
  // instead would send a close and end the read for another reason.
  auto conn = run(cli->connect(relay.endpoint(), "localhost", client_config(pki.path(), pki.path(), transport)));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto r = run([](std::shared_ptr<Connection> c, Relay& relay) -> asio::awaitable<Result<std::size_t>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    (void)co_await (*s)->write_all(bytes("?"));
    // Comes after the request, so that the connection is fully up. From here on our own
    // keep-alives go unanswered, and the test expects that sending them does not by itself put off
    // the time-out.
    relay.go_silent();
    std::vector<std::uint8_t> buf(10);
    co_return co_await (*s)->read_some(buf);
  }(*conn, relay));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().full().find("idle time-out"), std::string::npos) << r.error().full();
}

TEST_F(QuicTransportTest, CancelledReadLeavesStreamUsable) {
  auto release = std::make_shared<std::promise<void>>();
  auto srv = server(server_config(pki.path()));
  // Holds its answer back until `release` is set, which makes the outcome of the race in the
  // client certain: no data can arrive before the timer fires.
  serve(srv, [release](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    std::uint8_t b[1];
    (void)co_await s->read_some(b);
    // Wait for the client's go before answering.
    auto fut = release->get_future().share();
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer t(ex);
    // Polls with a timer because blocking on the future would hold up the thread that runs the
    // handler, and other work on `io_` may need it. wait_for(0s) just looks without waiting.
    while (fut.wait_for(0s) != std::future_status::ready) {
      t.expires_after(5ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    if (co_await s->write_all(bytes("late answer"))) (void)co_await s->finish();
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto out = run([](std::shared_ptr<Connection> c, std::shared_ptr<std::promise<void>> release)
                     -> asio::awaitable<std::pair<std::string, std::string>> {
    auto s = co_await c->open_stream();
    EXPECT_TRUE(s.ok());
    (void)co_await (*s)->write_all(bytes("?"));
    std::vector<std::uint8_t> buf(64);
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer t(ex, 50ms);
    // The timer wins after 50 ms, and `||` then cancels the read and waits for it to end, so no
    // old read is pending on the stream when the next one starts.
    auto first = co_await (t.async_wait(asio::use_awaitable) || (*s)->read_some(buf));
    std::string cancelled = first.index() == 0 ? "timer won" : "read won";
    // Only after the cancelled read is over may the server answer; what arrives now belongs to the
    // reads that follow, and all of it must reach them.
    release->set_value();
    auto rest = co_await read_to_end(**s);
    co_return std::pair{cancelled, rest ? text(*rest) : rest.error().full()};
  }(*conn, release));
  EXPECT_EQ(out.first, "timer won");
  EXPECT_EQ(out.second, "late answer");
}

// Reads cancelled at random moments, racing the data: whatever a read returns is exactly
// the next part of the stream, nothing is lost or repeated.
TEST_F(QuicTransportTest, CancelledReadsLoseNoBytes) {
  const auto data = random_bytes(4u << 20, 6);
  auto srv = server(server_config(pki.path()));
  // Borrows `data` instead of copying 4 MiB, so `data` has to outlive the server's writes.
  serve(srv, [&data](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    // Waits for the client's "go", so no data can be on its way during the client's first read.
    std::uint8_t b[1];
    (void)co_await s->read_some(b);
    // 4 MiB is 4'194'304 bytes: 104 full pieces of 40'000 and a last one of 34'304, which the min
    // below cuts to size.
    for (std::size_t off = 0; off < data.size(); off += 40'000) {
      auto n = std::min<std::size_t>(40'000, data.size() - off);
      if (!co_await s->write_all(std::span(data).subspan(off, n))) co_return;
    }
    (void)co_await s->finish();
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();

  // `failure` holds the first error that is not a cancellation; `bytes` is what the successful
  // reads returned, in order.
  struct Outcome {
    std::vector<std::uint8_t> bytes;
    int cancelled = 0;
    std::string failure;
  };
  auto out = run([](std::shared_ptr<Connection> c) -> asio::awaitable<Outcome> {
    Outcome o;
    auto s = co_await c->open_stream();
    if (!s) co_return Outcome{{}, 0, s.error().full()};
    auto ex = co_await asio::this_coro::executor;
    // The seed is fixed, so the delays repeat from run to run, though how they meet the arriving
    // data still depends on timing.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> buf(16 * 1024);
    bool started = false;
    for (;;) {
      // The first read waits for data that cannot come yet: it is always cancelled.
      if (!started && o.cancelled > 0) {
        // The server sends nothing until this "go", and that is held back until one read has been
        // cancelled. This way `cancelled` is at least 1 by the end, however fast the data comes.
        started = true;
        (void)co_await (*s)->write_all(bytes("go"));
      }
      using Got = std::optional<Result<std::size_t>>;
      // The optional has two uses: it can be empty, as co_spawn needs a default value to pass when
      // a coroutine throws, and `got` below tells by being empty that the read has not ended yet.
      auto read = [](std::shared_ptr<Stream> s, std::span<std::uint8_t> buf) -> asio::awaitable<Got> {
        auto r = co_await s->read_some(buf);
        co_return Got(std::move(r));
      };
      // Signal, result and timer are made anew for each read and used by reference in the
      // completion handler. The round must therefore not end before that handler has run; the
      // `while (!got)` loop sees to it.
      asio::cancellation_signal cancel;
      Got got;
      asio::steady_timer done(ex, asio::steady_timer::time_point::max());
      auto reading = read(*s, buf);
      asio::co_spawn(ex, std::move(reading), asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, Got r) {
                       got = std::move(r);
                       done.cancel();
                     }));
      // Between 0 and 399 microseconds, so that the cancellation lands before, during and after
      // the arrival of data.
      asio::steady_timer t(ex, std::chrono::microseconds(rng() % 400));
      co_await t.async_wait(asio::use_awaitable);
      // Emitted only while the read is still open. A read that has ended keeps its result, and
      // that result is used.
      if (!got) cancel.emit(asio::cancellation_type::all);
      // Emitting asks for cancellation but does not decide the outcome: the read may still finish
      // with data, and those bytes must be kept. `got` is looked at before each wait, because a
      // cancel() of `done` that came before the wait began would not end it.
      while (!got) {
        asio::error_code ec;
        co_await done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      Result<std::size_t>& r = *got;
      if (!r) {
        // A cancelled read is counted and tried again; any other error ends the loop and fails the
        // test through `failure`.
        if (r.error().full() != "operation cancelled") {
          o.failure = r.error().full();
          break;
        }
        ++o.cancelled;
        continue;
      }
      if (*r == 0) break;
      // Appended before the next read reuses `buf`. A cancelled read that had taken bytes without
      // reporting them would leave a gap here, and the size check would catch it.
      o.bytes.insert(o.bytes.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*r));
    }
    co_return o;
  }(*conn));
  EXPECT_EQ(out.failure, "");
  EXPECT_GT(out.cancelled, 0);
  ASSERT_EQ(out.bytes.size(), data.size());
  EXPECT_EQ(sha256(out.bytes), sha256(data));
}

TEST_F(QuicTransportTest, ConnectToSilentPortIsCancellable) {
  // Must stay alive during the attempt: with the port closed, the system could answer for it and
  // the connect would be refused instead of waiting.
  auto silent = loopback_socket(io_);  // bound, never answers
  EXPECT_EQ(connect_outcome(client(), silent.local_endpoint(), 100ms), "still connecting");
}

// A port where nothing listens answers with an ICMP "port unreachable": the connect fails
// at once with the address, instead of waiting out a handshake time-out.
TEST_F(QuicTransportTest, ConnectToAPortWhereNothingListensIsRefusedAtOnce) {
  if (!test_support::linux_system()) GTEST_SKIP() << "the refusal is read from the socket's error queue on Linux only";
  for (bool v6 : {false, true}) {
    SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
    udp::endpoint closed;
    {
      auto probe = loopback_socket(io_, v6);
      // Binding a socket is used to find a port number that is free; the block then closes it, so
      // that nothing is behind that number when the connect runs.
      closed = probe.local_endpoint();
    }  // nothing listens there any more
    // The wait is a guard, not a measure: without the refusal the connect would go on.
    const std::string where = v6 ? fmt::format("[::1]:{}", closed.port()) : fmt::format("127.0.0.1:{}", closed.port());
    // The whole text is compared, so the address must be written in the form of its family:
    // brackets around an IPv6 address, none around IPv4. If the refusal went unnoticed, the result
    // would be "still connecting" after five seconds.
    EXPECT_EQ(connect_outcome(client({}, v6), closed, 5s), "connection refused by " + where);
  }
}

// A writer to a peer that does not read stalls once the peer's small window is used up,
// and completes once the peer consumes (which needs many credit extensions).
TEST_F(QuicTransportTest, WriteWaitsForCreditAndResumesWhenPeerReads) {
  auto transport = test_transport();
  // Together these allow a few hundred KiB at most to be under way, against 4 MiB of data. The
  // write thus cannot be absorbed by buffers and depends on credit from the reader.
  transport.stream_receive_window = 64 * 1024;
  transport.connection_receive_window = 128 * 1024;
  transport.send_window = 128 * 1024;
  auto start_reading = std::make_shared<std::promise<void>>();
  auto received = std::make_shared<std::promise<std::array<std::uint8_t, 32>>>();
  auto srv = server(server_config(pki.path(), false, transport));
  serve(srv, [start_reading, received](std::shared_ptr<Connection>, std::shared_ptr<Stream> s) -> asio::awaitable<void> {
    auto fut = start_reading->get_future().share();
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer t(ex);
    // Sleeps in short steps on a timer, so the thread stays free for the connection while the
    // handler does not read.
    while (fut.wait_for(0s) != std::future_status::ready) {
      t.expires_after(5ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    // Reads of 3'000 bytes return credit in small amounts: 4 MiB is 64 times the stream window, so
    // the window has to be extended again and again.
    auto all = co_await read_to_end(*s, 3000);
    // Sets a value on failure too; otherwise the test would block for ever on a promise that
    // nobody keeps.
    received->set_value(all ? sha256(*all) : std::array<std::uint8_t, 32>{});
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path(), transport));
  ASSERT_TRUE(conn.ok()) << conn.error().full();

  const auto data = random_bytes(4u << 20, 2);
  auto written = std::make_shared<std::promise<Status>>();
  // Spawned and not passed to `run`, since the test's thread has to go on and watch the write
  // stall. `data` is borrowed, so the test waits for `written` before it returns.
  asio::co_spawn(asio::make_strand(io_), [](std::shared_ptr<Connection> c, const std::vector<std::uint8_t>& data,
                                            std::shared_ptr<std::promise<Status>> out) -> asio::awaitable<void> {
    auto s = co_await c->open_stream();
    if (!s) co_return out->set_value(std::move(s).error());
    auto st = co_await (*s)->write_all(data);
    // Finishes only after a complete write, and `st` then carries the finish's result: the test
    // sees the first step that failed.
    if (st) st = co_await (*s)->finish();
    out->set_value(std::move(st));
  }(*conn, data, written), asio::detached);

  auto done = written->get_future();
  // Nothing is read, so no credit comes back: the write cannot complete in any amount of time.
  EXPECT_EQ(done.wait_for(300ms), std::future_status::timeout) << "write completed without credit";
  // Must come after the check above. Once reading starts, the same write, not a new one, has to
  // complete.
  start_reading->set_value();
  auto st = done.get();
  EXPECT_TRUE(st.ok()) << st.error().full();
  EXPECT_EQ(received->get_future().get(), sha256(data));
}

TEST_F(QuicTransportTest, FlowControlCreditFollowsConsumption) {
  auto transport = test_transport();
  // The three limits differ, so each kind of credit has to be renewed on its own: 64 KiB for the
  // stream, 96 KiB for the connection and 100 KiB for unacknowledged data, against 8 MiB each way.
  transport.stream_receive_window = 64 * 1024;
  transport.connection_receive_window = 96 * 1024;
  transport.send_window = 100 * 1024;
  auto srv = server(server_config(pki.path(), false, transport));
  serve(srv, echo);
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path(), transport));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  const auto data = random_bytes(8u << 20, 3);
  // Reads of 1'500 bytes consume slowly. If credit were not returned as data is consumed, the echo
  // would come to a halt after the first window.
  auto got = run(send_and_read_reply(*conn, data, 1500));
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(sha256(*got), sha256(data));
}

// Waits (within a bound that only catches a hang) until nothing holds `buffer` any more.
bool let_go(const std::weak_ptr<const void>& buffer) {
  // Polls because a buffer's release gives no signal and happens on other threads. 30'000 rounds
  // of 1 ms make the limit at least 30 seconds; the loop ends as soon as the last owner is gone.
  for (int i = 0; i < 30'000 && !buffer.expired(); ++i) std::this_thread::sleep_for(1ms);
  return buffer.expired();
}

// Lent buffers and copied pieces on one stream arrive in the order written, and the stream
// lets go of every lent buffer once the exchange is over.
TEST_F(QuicTransportTest, LentAndCopiedWritesArriveInOrder) {
  auto srv = server(server_config(pki.path()));
  serve(srv, echo);
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();

  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> lent;
  // Sizes run from 700'001 to 700'001 + 5 * 4'099 = 720'496 bytes, each with its own seed, so
  // buffers that changed places would not go unnoticed.
  for (unsigned k = 0; k < 6; ++k)
    lent.push_back(std::make_shared<const std::vector<std::uint8_t>>(random_bytes(700'001 + k * 4'099, 10 + k)));
  const auto copied = random_bytes(300'000, 20);
  std::vector<std::uint8_t> expected;
  // Weak references do not keep the buffers alive. They must be taken before `lent` is moved into
  // the coroutine, which leaves the test itself without an owning reference.
  std::vector<std::weak_ptr<const void>> watched(lent.begin(), lent.end());

  auto got = run([](std::shared_ptr<Connection> c, std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> lent,
                    const std::vector<std::uint8_t>& copied,
                    std::vector<std::uint8_t>& expected) -> asio::awaitable<Result<std::vector<std::uint8_t>>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    // Captures by reference, which works because `send` and all it refers to stay in the enclosing
    // frame until the `&&` below has finished.
    auto send = [&]() -> asio::awaitable<Status> {
      std::size_t off = 0;
      for (std::size_t k = 0; k < lent.size(); ++k) {
        // A copied piece of uneven size, then the buffer: whole, or in two writes.
        std::size_t n = 1 + k * 9'973;
        auto piece = std::span(copied).subspan(off, n);
        // The six pieces take 6 + 9'973 * 15 = 149'601 bytes together, well within the 300'000 of
        // `copied`, so subspan stays in range.
        off += n;
        expected.insert(expected.end(), piece.begin(), piece.end());
        if (auto st = co_await (*s)->write_all(piece); !st) co_return st;
        // Takes the buffer out of `lent`, so that this local is the last owner on our side. It
        // goes at the end of the round, and from then on the stream alone decides how long the
        // bytes live.
        auto buffer = std::move(lent[k]);
        std::span<const std::uint8_t> all(*buffer);
        expected.insert(expected.end(), all.begin(), all.end());
        // For odd k the buffer is lent in two parts: for k = 1 it has 704'100 bytes and is cut at
        // 234'700. Both writes then share one owner, which must last until the second part is done
        // with.
        const std::size_t cut = k % 2 ? all.size() / 3 : all.size();
        auto first = (*s)->write_shared(buffer, all.first(cut));
        if (auto st = co_await std::move(first); !st) co_return st;
        if (cut < all.size()) {
          // Points into the same buffer and passes the owner again: each write has to hold it for
          // itself, since the first may be let go earlier.
          auto rest = (*s)->write_shared(buffer, all.subspan(cut));
          if (auto st = co_await std::move(rest); !st) co_return st;
        }
      }
      co_return co_await (*s)->finish();
    };
    auto sending = send();
    auto receiving = read_to_end(**s, 50'000);
    auto [sent, received] = co_await (std::move(sending) && std::move(receiving));
    if (!sent) co_return std::move(sent).error();
    co_return received;
  }(*conn, std::move(lent), copied, expected));
  ASSERT_TRUE(got.ok()) << got.error().full();
  ASSERT_EQ(got->size(), expected.size());
  EXPECT_EQ(sha256(*got), sha256(expected));
  // Polled, because the last release may come a little after the reply's end has been read.
  for (std::size_t k = 0; k < watched.size(); ++k) EXPECT_TRUE(let_go(watched[k])) << "buffer " << k;
}

// Lent buffers the peer has not taken yet (it reads nothing and grants little credit) are
// let go when the stream is reset and stopped or dropped, or the connection closes, also
// while a write that lent one is still waiting for room.
struct Abandon {
  const char* name;
  // How the test walks away from the stream; each one takes a different road to the release of the
  // buffers.
  enum Action { Reset, DropStream, CloseConnection } action;
  bool write_waits;  // the send window is smaller than the buffer
};

class AbandonTest : public QuicTransportTest, public ::testing::WithParamInterface<Abandon> {};

TEST_P(AbandonTest, LentBufferIsLetGo) {
  auto transport = test_transport();
  transport.stream_receive_window = 64 * 1024;
  transport.connection_receive_window = 128 * 1024;
  // Decides whether the second write can complete. The buffers are 128 KiB and 1 MiB: both fit in
  // 4 MiB, while in 256 KiB the second has to wait. The peer's stream window of 64 KiB keeps most
  // of the bytes unsent in either case.
  transport.send_window = GetParam().write_waits ? 256 * 1024 : 4u << 20;
  auto srv = server(server_config(pki.path(), false, transport));
  // Neither reads nor drops the stream: even without a name, the parameter lives in the coroutine
  // frame and holds its handle until the connection closes. Dropping it early would stop the
  // client's sending and release the buffers before the test acts.
  serve(srv, [](std::shared_ptr<Connection> c, std::shared_ptr<Stream>) -> asio::awaitable<void> {
    auto closed = c->closed();
    co_await std::move(closed);
  });
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path(), transport));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  // Opened here and not in the writer below, because the test must reset or drop the stream while
  // the writer is busy with it.
  auto opened = run((*conn)->open_stream());
  ASSERT_TRUE(opened.ok()) << opened.error().full();
  std::shared_ptr<Stream> stream = std::move(*opened);

  // The first buffer always fits in the send window; the second does not when the write waits.
  using Buffer = std::shared_ptr<const std::vector<std::uint8_t>>;
  Buffer first = std::make_shared<const std::vector<std::uint8_t>>(random_bytes(128 * 1024, 30));
  Buffer second = std::make_shared<const std::vector<std::uint8_t>>(random_bytes(1u << 20, 31));
  // Taken before the buffers are moved into the writer, so that the test can watch them without
  // owning them.
  const std::weak_ptr<const void> watched_first = first, watched_second = second;
  auto first_written = std::make_shared<std::promise<Status>>();
  auto written = std::make_shared<std::promise<Status>>();
  asio::co_spawn(asio::make_strand(io_),
                 [](std::shared_ptr<Stream> s, Buffer a, Buffer b, std::shared_ptr<std::promise<Status>> a_out,
                    std::shared_ptr<std::promise<Status>> b_out) -> asio::awaitable<void> {
                   auto write_a = s->write_shared(a, *a);
                   Status st = co_await std::move(write_a);
                   // Gives up the writer's own reference before reporting, so that when the test
                   // looks at the first buffer only the stream can still be holding it.
                   a.reset();
                   a_out->set_value(st);
                   // Settles the second promise as well, so that a failed first write does not
                   // leave anyone waiting on it.
                   if (!st) co_return b_out->set_value(std::move(st));
                   auto write_b = s->write_shared(b, *b);
                   st = co_await std::move(write_b);
                   b_out->set_value(std::move(st));
                 }(stream, std::move(first), std::move(second), first_written, written),
                 asio::detached);
  // Once this is in, the first buffer is with the stream and the second write is next, which is
  // the starting point for each of the endings.
  Status st = first_written->get_future().get();
  ASSERT_TRUE(st.ok()) << st.error().full();
  EXPECT_FALSE(watched_first.expired()) << "the stream copied the bytes instead of holding the buffer";
  auto done = written->get_future();
  // Only a write that has room can be waited for here; the other one is meant to stay open until
  // the stream or the connection ends.
  if (!GetParam().write_waits) {
    st = done.get();
    ASSERT_TRUE(st.ok()) << st.error().full();
    EXPECT_FALSE(watched_second.expired()) << "the stream copied the bytes instead of holding the buffer";
  }

  switch (GetParam().action) {
    case Abandon::Reset:
      // ngtcp2 may point at bytes it sent until the stream is gone, so the stream must end
      // both ways: the peer sees the reset, and its own sending is stopped.
      stream->reset(7);
      stream->stop_sending(7);
      break;
    case Abandon::DropStream:
      // Works as the last handle only if the writer has finished, since its frame holds another
      // one. That is why this action is used just with `write_waits` false.
      stream.reset();
      break;
    case Abandon::CloseConnection:
      (*conn)->close(0, "");
      // Waits for the close to be complete before the buffers are looked at.
      run((*conn)->closed());
      break;
  }
  if (GetParam().write_waits) {
    // The waiting write must be woken with an error. If it were forgotten, this get() would block,
    // and the writer's frame would hold on to the second buffer.
    EXPECT_FALSE(done.get().ok()) << "a write that never had room succeeded";
  }
  EXPECT_TRUE(let_go(watched_first));
  EXPECT_TRUE(let_go(watched_second));
}

INSTANTIATE_TEST_SUITE_P(Endings, AbandonTest,
                         ::testing::Values(Abandon{"Reset", Abandon::Reset, false},
                                           Abandon{"ResetWhileWriteWaits", Abandon::Reset, true},
                                           Abandon{"DropStream", Abandon::DropStream, false},
                                           Abandon{"CloseConnection", Abandon::CloseConnection, false},
                                           Abandon{"CloseWhileWriteWaits", Abandon::CloseConnection, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Who may connect: the server's certificate check and the client certificate rules.
struct Admission {
  const char* name;
  bool client_cert;
  // Has a meaning only when `client_cert` is true; without a certificate the CA is not looked at.
  bool other_ca_client;  // the client's certificate comes from an unrelated CA
  // Lets clients without a certificate in; it does not excuse a certificate that fails its check.
  bool allow_unauthenticated;
  bool connects;
  // Compared only when `connects` is true, as `failure` is only when it is false.
  bool authenticated;
  const char* failure;  // part of the client's error text
};

class AdmissionTest : public QuicTransportTest, public ::testing::WithParamInterface<Admission> {};

TEST_P(AdmissionTest, ServerAdmitsOnlyWhatItShould) {
  const auto& p = GetParam();
  // A second CA with its own client certificate, unrelated to the one in `pki`. It is made for
  // each case, though just the two "OtherCa" ones use it.
  test_support::ScratchDir other;
  test_support::write_ca(other.path());
  test_support::write_client_cert(other.path(), other.path());

  // The server keeps what it accepted: dropping the handle would close the connection.
  auto accepted = std::make_shared<std::promise<std::shared_ptr<Connection>>>();
  auto srv = server(server_config(pki.path(), p.allow_unauthenticated));
  asio::co_spawn(asio::make_strand(io_), [](std::shared_ptr<Endpoint> srv, auto out) -> asio::awaitable<void> {
    auto c = co_await srv->accept();
    // The promise's shared state now owns the connection and keeps it open until the test has
    // looked at it. Nothing is set when the accept fails, so the future may be read only after a
    // successful connect.
    if (c) out->set_value(*c);
  }(srv, accepted), asio::detached);

  auto cli = client();
  // An empty path means no client certificate at all. The CA given to the client is the right one
  // in each case, so a failure here is about the client's certificate and not the server's.
  std::filesystem::path client_dir = !p.client_cert ? std::filesystem::path() : p.other_ca_client ? other.path() : pki.path();
  auto conn = connect(cli, srv, client_config(pki.path(), client_dir));
  // The refusal has to come out of connect itself: a client that reported success first and failed
  // on a later operation would not pass.
  EXPECT_EQ(conn.ok(), p.connects) << (conn.ok() ? "connected" : conn.error().full());
  if (conn.ok()) {
    // The server's view is what counts: it tells a client known by its certificate from one let in
    // without.
    EXPECT_EQ(accepted->get_future().get()->authenticated(), p.authenticated);
  } else {
    EXPECT_NE(conn.error().full().find(p.failure), std::string::npos) << conn.error().full();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdmissionTest,
    ::testing::Values(Admission{"MutualTls", true, false, false, true, true, ""},
                      Admission{"NoCertRefused", false, false, false, false, false, "TLS handshake refused by peer"},
                      Admission{"NoCertAdmittedAnonymously", false, false, true, true, false, ""},
                      // A certificate that is presented must chain to the CA, anonymous or not.
                      Admission{"OtherCaRefusedThoughAnonymousAllowed", true, true, true, false, false,
                                "TLS handshake refused by peer"},
                      Admission{"OtherCaRefused", true, true, false, false, false, "TLS handshake refused by peer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuicTransportTest, RefusedServerCertificateNamesTheReason) {
  test_support::ScratchDir other;
  test_support::write_ca(other.path());
  auto srv = server(server_config(pki.path()));
  auto cli = client();
  struct Case {
    std::filesystem::path trust;
    std::string name;
    const char* marker;
  };
  // One thing is wrong in each case: first the issuer with the right name, then the name with the
  // right issuer. The error must point to that one and not to a general failure.
  for (const auto& c : {Case{other.path(), "localhost", "UnknownIssuer"}, Case{pki.path(), "elsewhere.example", "NotValidForName"}}) {
    auto conn = connect(cli, srv, client_config(c.trust, pki.path()), c.name);
    ASSERT_FALSE(conn.ok()) << c.marker;
    // Compared in full, unlike the other handshake errors, because the reason at the end is what
    // the user needs to put things right.
    EXPECT_EQ(conn.error().full(), std::string("TLS handshake failed: invalid peer certificate: ") + c.marker);
  }
}

TEST_F(QuicTransportTest, AlpnMismatchFails) {
  // The certificates match and just the protocol name differs, so the handshake can fail for no
  // other reason. The client keeps the default name.
  auto srv = server(server_config(pki.path()), EndpointOptions{.alpn = "something-else/2"});
  auto cli = client();
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_FALSE(conn.ok());
  EXPECT_NE(conn.error().full().find("no_application_protocol"), std::string::npos) << conn.error().full();
}

// Both address families, with and without the UDP offloads (the portable path).
class PathTest : public QuicTransportTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(PathTest, RequestAndReplyArrive) {
  auto [v6, offload] = GetParam();
  // Both ends get the same options and address family, so a case tests one path all the way and
  // not a mixture.
  EndpointOptions opts;
  opts.udp_offload = offload;
  auto srv = server(server_config(pki.path()), opts, v6);
  serve(srv, echo);
  auto cli = client(opts, v6);
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  const auto data = random_bytes(3u << 20, 4);
  auto got = run(send_and_read_reply(*conn, data));
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(sha256(*got), sha256(data));
  // Checked in this direction only: when offloads are allowed, whether they are used depends on
  // what the system offers, but when they are turned off neither may be in use.
  if (!offload) {
    EXPECT_FALSE(cli->uses_gso() || cli->uses_gro());
  }
}

// Combine makes all four pairs; the tuple's order, address family first and offload second, is
// what the fixture's parameter type and the names below rely on.
INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Ipv6" : "Ipv4") +
                                  (std::get<1>(info.param) ? "Offload" : "Plain");
                         });

// Many clients, each on its own port, connect to one server at once: the server meets the
// Initial packets of many new connections in one receive batch. Every handshake must
// finish (a stalled one ends with ngtcp2's handshake time-out) and carry a request.
constexpr int kClients = 64;

// The parameter turns the UDP offloads on or off for the server and the clients alike.
class ManyClientsTest : public QuicTransportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ManyClientsTest, EveryConcurrentHandshakeCompletes) {
  EndpointOptions opts;
  opts.udp_offload = GetParam();
  auto srv = server(server_config(pki.path()), opts);
  serve(srv, echo);
  // Bound as the sign-in binds them: wildcard address, port 0, the tuned socket.
  std::vector<std::shared_ptr<Endpoint>> clients;
  // All sockets are bound before the first connect, so that the handshakes start close together
  // and not one by one as sockets are made.
  for (int i = 0; i < kClients; ++i) {
    auto socket = tls::bind_tuned_udp_socket(io_.get_executor(), udp::endpoint(asio::ip::address_v4::any(), 0));
    ASSERT_TRUE(socket.ok()) << socket.error().full();
    // The socket is moved into the endpoint, which keeps it for the rest of the test.
    clients.push_back(client(std::move(*socket), opts));
  }

  auto failures = run([](std::vector<std::shared_ptr<Endpoint>> clients, udp::endpoint to,
                         const std::filesystem::path& pki, asio::io_context& io) -> asio::awaitable<std::vector<std::string>> {
    auto failures = std::make_shared<std::vector<std::string>>();
    auto remaining = std::make_shared<std::atomic<int>>(static_cast<int>(clients.size()));
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer all_done(ex, asio::steady_timer::time_point::max());
    for (std::size_t i = 0; i < clients.size(); ++i) {
      // The same pattern as in ConcurrentStreamsTest: a strand for each client, a shared
      // countdown, and a timer as the wake-up signal. No co_await may stand between this loop and
      // the wait below.
      asio::co_spawn(
          asio::make_strand(io),
          [](std::shared_ptr<Endpoint> cli, udp::endpoint to, tls::QuicClientConfig cfg,
             std::size_t i) -> asio::awaitable<std::string> {
            auto connecting = cli->connect(to, "localhost", std::move(cfg));
            auto c = co_await std::move(connecting);
            // The client's number is put in front, so the first failure shown tells which of the
            // 64 handshakes did not complete.
            if (!c) co_return "connect " + std::to_string(i) + ": " + c.error().full();
            auto s = co_await (*c)->open_stream();
            if (!s) co_return s.error().full();
            // Differs for each client, so an echo delivered to the wrong connection is noticed.
            std::string req = "hello from " + std::to_string(i);
            if (auto st = co_await (*s)->write_all(bytes(req)); !st) co_return st.error().full();
            if (auto st = co_await (*s)->finish(); !st) co_return st.error().full();
            auto reply = co_await read_to_end(**s);
            if (!reply) co_return reply.error().full();
            if (text(*reply) != req) co_return "wrong reply to client " + std::to_string(i);
            co_return std::string();
          }(clients[i], to, client_config(pki, pki), i),
          asio::bind_executor(all_done.get_executor(), [&, failures, remaining](std::exception_ptr, std::string f) {
            if (!f.empty()) failures->push_back(f);
            if (--*remaining == 0) all_done.cancel();
          }));
    }
    asio::error_code ec;
    co_await all_done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    co_return *failures;
  }(clients, srv->local_endpoint(), pki.path(), io_));
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
}

INSTANTIATE_TEST_SUITE_P(Offloads, ManyClientsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Offload" : "Plain"); });

// A socket bound later, even one that asks to share addresses as the tuned socket does,
// must not get an endpoint's port: the newer socket would take the endpoint's datagrams
// and its handshakes would never complete.
TEST_F(QuicTransportTest, EndpointKeepsItsPortToItself) {
  // Throws instead of asserting, as a lambda that returns a socket cannot leave through ASSERT;
  // GoogleTest reports the exception as a failure.
  auto bind_tuned = [this](udp::endpoint at) {
    auto socket = tls::bind_tuned_udp_socket(io_.get_executor(), at);
    if (!socket) throw std::runtime_error(socket.error().full());
    return std::move(*socket);
  };
  auto srv = server(bind_tuned(udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), server_config(pki.path()));
  serve(srv, echo);
  auto cli = client(bind_tuned(udp::endpoint(asio::ip::address_v4::any(), 0)));

  for (const auto& taken : {srv->local_endpoint(), cli->local_endpoint()}) {
    udp::socket thief(io_, udp::v4());
    // Has to be set between opening and binding, as it is looked at when the socket is bound; the
    // socket is therefore opened first without an address.
    thief.set_option(asio::socket_base::reuse_address(true));
    asio::error_code ec;
    thief.bind(taken, ec);
    // The exact error is wanted, not just any failure: a bind that failed for another reason would
    // prove nothing about the port. Which error that is comes from test_support.
    ASSERT_EQ(ec, test_support::taken_port_error()) << "a second socket could bind " << taken;
  }
  // Made after the attempts on the ports, so the request below also shows that these did not
  // disturb the endpoints.
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();
  auto got = run([](std::shared_ptr<Connection> c) -> asio::awaitable<Result<std::vector<std::uint8_t>>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    if (auto st = co_await (*s)->write_all(bytes("mine")); !st) co_return std::move(st).error();
    if (auto st = co_await (*s)->finish(); !st) co_return std::move(st).error();
    co_return co_await read_to_end(**s);
  }(*conn));
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(text(*got), "mine");
}

// Garbage, truncated and forged datagrams from a stranger change nothing for real peers.
TEST_F(QuicTransportTest, StrangersDatagramsAreIgnored) {
  auto srv = server(server_config(pki.path()));
  serve(srv, echo);
  auto cli = client();
  // Connected before the junk is sent, so the stranger's datagrams meet an established connection
  // on both sides.
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_TRUE(conn.ok()) << conn.error().full();

  auto stranger = loopback_socket(io_);
  std::vector<std::vector<std::uint8_t>> junk = {
      {},                                   // empty
      {0x40},                               // a short header cut off
      random_bytes(1200, 5),                // noise
      [] {                                  // a long-header Initial that ends mid-header
        std::vector<std::uint8_t> v = {0xc0, 0, 0, 0, 1, 8};
        // Pads to 30 bytes. After the 6 given bytes come the 8 of the first connection id, then a
        // 0x11 that reads as a length of 17 for the second, with just 15 bytes left: a parser must
        // check the length before it believes it.
        v.resize(30, 0x11);
        return v;
      }(),
  };
  for (auto& d : junk) {
    // Both ends are targets, since the client's endpoint reads from an open UDP port as well.
    for (const auto& to : {srv->local_endpoint(), cli->local_endpoint()}) {
      asio::error_code ec;
      // A send error goes into `ec` and is ignored: what counts is how the endpoints take what
      // does arrive.
      stranger.send_to(asio::buffer(d), to, 0, ec);
    }
  }
  // Uses the old connection and not a new one, so it also proves that the junk did not end or
  // damage it.
  auto got = run([](std::shared_ptr<Connection> c) -> asio::awaitable<Result<std::vector<std::uint8_t>>> {
    auto s = co_await c->open_stream();
    if (!s) co_return std::move(s).error();
    if (auto st = co_await (*s)->write_all(bytes("still here")); !st) co_return std::move(st).error();
    if (auto st = co_await (*s)->finish(); !st) co_return std::move(st).error();
    co_return co_await read_to_end(**s);
  }(*conn));
  ASSERT_TRUE(got.ok()) << got.error().full();
  EXPECT_EQ(text(*got), "still here");
}

TEST_F(QuicTransportTest, UnreachableAddressFailsConnectAtOnce) {
  auto cli = client();  // bound to IPv4
  // No server is needed: the address family alone rules the connect out, and the error must say so
  // without waiting for a handshake time-out.
  auto r = run(cli->connect(udp::endpoint(asio::ip::make_address("::1"), 4433), "localhost",
                            client_config(pki.path(), pki.path())));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().full(), "cannot reach IPv6 address [::1]:4433 from a UDP socket bound to IPv4");
}

TEST_F(QuicTransportTest, ClosedEndpointFailsConnectAtOnce) {
  auto srv = server(server_config(pki.path()));
  auto cli = client();
  // Closed before its first connect, so the error comes from the endpoint's own state and not from
  // a connection that was cut off. The later connect must give the code and reason of this close.
  cli->close(0, "client disconnect");
  auto conn = connect(cli, srv, client_config(pki.path(), pki.path()));
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().full(), "endpoint closed (code 0: client disconnect)");
}

}  // namespace
}  // namespace orvexa::quic::testing
