// The test server over real QUIC on loopback, with real mutual TLS: what integration tests
// of the client rely on.

#include "server.hpp"

#include "framing/frame.hpp"
#include "protocol/codec.hpp"
#include "temp_dir.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/client_config.hpp"
#include "quic/udp_socket.hpp"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <gmock/gmock.h>

#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace orvexa;
using namespace orvexa::test_server;
using orvexa::test_server::testing::read_file;
using orvexa::test_server::testing::TempDir;
using orvexa::test_server::testing::write_file;
using protocol::ErrorCode;
using protocol::Request;
using protocol::Response;
using protocol::StreamChunk;
using protocol::WatchEvent;

// A client endpoint on its own thread; each call runs one coroutine to its end.
class Client {
 public:
  // The work guard keeps `run` from returning while there is nothing to do yet, so the thread is
  // there for later coroutines.
  Client() : thread_([this] { io_.run(); }) {}
  // Closes the connection before its endpoint, then drops both handles and the work guard. The
  // join comes last, since the loop cannot run out while the guard is held.
  ~Client() {
    if (conn_) conn_->close(0, "client disconnect");
    if (endpoint_) endpoint_->close(0, "client disconnect");
    // Dropping the handles lets the loop run out once the close has gone out.
    conn_.reset();
    endpoint_.reset();
    work_.reset();
    thread_.join();
  }

  // Runs the coroutine that `f` makes on the loop's thread and blocks the caller until it ends.
  // That wait is what lets the lambdas in this file capture the caller's locals by reference.
  // Exceptions come back out of `get`. Calling this from the loop's own thread would deadlock, as
  // the thread would wait for work it has to do itself.
  template <typename F>
  auto run(F f) {
    using T = typename decltype(f())::value_type;
    // An optional, so that T needs no default constructor.
    std::optional<T> out;
    asio::co_spawn(io_, [&]() -> asio::awaitable<void> {
      T value = co_await f();
      out.emplace(std::move(value));
    }, asio::use_future).get();
    return std::move(*out);
  }

  // Binds a local socket, with port 0 so that the system picks a free one, and connects from it.
  // Both handles are kept as members because they must outlive this coroutine. conn_ is set on
  // success alone, so `ask` and `connection` need a successful connect first.
  Status connect(asio::ip::udp::endpoint server, tls::QuicClientConfig config) {
    return run([&]() -> asio::awaitable<Status> {
      auto socket = tls::bind_tuned_udp_socket(io_.get_executor(), {asio::ip::make_address_v4("127.0.0.1"), 0});
      if (!socket) co_return std::move(socket).error();
      auto endpoint = quic::Endpoint::client(std::move(*socket));
      if (!endpoint) co_return std::move(endpoint).error();
      endpoint_ = std::move(*endpoint);
      // Named locals: g++ 12 can destroy temporaries of a co_await expression twice.
      std::string name = "localhost";
      auto connecting = endpoint_->connect(server, std::move(name), std::move(config));
      auto conn = co_await std::move(connecting);
      if (!conn) co_return std::move(conn).error();
      conn_ = std::move(*conn);
      co_return ok_status();
    });
  }

  // One request, one reply, on a stream of its own.
  Result<Response> ask(Request request) {
    return run([&]() -> asio::awaitable<Result<Response>> {
      auto stream = co_await conn_->open_stream();
      if (!stream) co_return std::move(stream).error();
      framing::FrameStatus sent = co_await framing::write_frame(**stream, request);
      if (!sent) co_return sent.error().to_error();
      // Ends the sending side alone; the reply still arrives on the stream's other direction.
      Status finished = co_await (*stream)->finish();
      if (!finished) co_return std::move(finished).error();
      framing::FrameResult<Response> reply = co_await framing::read_frame<Response>(**stream);
      Result<Response> result = std::move(reply);
      co_return result;
    });
  }

  quic::Connection& connection() { return *conn_; }

 private:
  // Members are built in this order, so the thread comes last: its function uses io_, which must
  // exist by then, and the guard must be in place before the loop starts.
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::shared_ptr<quic::Endpoint> endpoint_;
  std::shared_ptr<quic::Connection> conn_;
  std::thread thread_;
};

class OverQuic : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "served");
    write_file(tmp / "served/hello.txt", "hello");
    ServerOptions options;
    options.served_folder = tmp / "served";
    options.state_folder = tmp / "state";
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may use `server`
    // without checking it.
    ASSERT_TRUE(options.users.add("alice:s3cret").ok());
    // Three attempts, so one wrong password leaves the two that the sign-in test expects.
    options.lockout = LockoutPolicy{3, std::chrono::seconds(30)};
    auto started = TestServer::start(std::move(options));
    ASSERT_TRUE(started.ok()) << started.error().full();
    server = std::move(*started);
  }

  std::string root() const { return server->served_folder().string(); }

  // Enrolls over a connection without a certificate and stores the bundle.
  tls::CertBundlePaths enroll() {
    // This client closes its connection when the function returns, so each enrollment adds one
    // closed connection to the server's record.
    Client anonymous;
    auto tofu = tls::build_tofu_client_config(std::nullopt);
    EXPECT_TRUE(tofu.ok());
    EXPECT_TRUE(anonymous.connect(server->endpoint(), tofu->config).ok());
    auto reply = anonymous.ask(Request{Request::EnrollClient{"0.1.0", "alice", "s3cret", "laptop"}});
    EXPECT_TRUE(reply.ok());
    // Points into `reply`, which stays alive until the bundle has been written to disk.
    auto ok = reply->get_if<Response::EnrollOk>();
    EXPECT_NE(ok, nullptr);
    auto saved = tls::save_enrolled_client_certs(tmp / "client", ok->ca_cert_pem, ok->client_cert_pem, ok->client_key_pem);
    EXPECT_TRUE(saved.ok());
    return *saved;
  }

  // A mutual-TLS connection that signed in.
  void sign_in(Client& client) {
    // Returns void because the ASSERT macros need it; `enroll` returns a value and so uses EXPECT.
    // A failed ASSERT leaves this helper but not the test that called it.
    auto config = tls::build_client_config(enroll());
    ASSERT_TRUE(config.ok()) << config.error().full();
    ASSERT_TRUE(client.connect(server->endpoint(), *config).ok());
    auto reply = client.ask(Request{Request::Login{"0.1.0", "alice", "s3cret"}});
    ASSERT_TRUE(reply.ok());
    ASSERT_TRUE(reply->is<Response::LoginOk>());
  }

  // Declared before `server`, so it is destroyed after it: the folders are still there while the
  // server shuts down.
  TempDir tmp;
  std::unique_ptr<TestServer> server;
};

TEST_F(OverQuic, EnrollmentThenMutualTlsSignIn) {
  auto bundle = enroll();
  auto config = tls::build_client_config(bundle);
  ASSERT_TRUE(config.ok()) << config.error().full();
  Client client;
  ASSERT_TRUE(client.connect(server->endpoint(), *config).ok());

  // Before signing in only the greeting and the sign-in itself are answered.
  auto early = client.ask(Request{Request::ListDir{root(), false}});
  ASSERT_TRUE(early.ok());
  EXPECT_EQ(early->get_if<Response::Error>()->code, ErrorCode::Unauthorized);

  auto wrong = client.ask(Request{Request::Login{"0.1.0", "alice", "nope"}});
  ASSERT_TRUE(wrong.ok());
  ASSERT_TRUE(wrong->is<Response::AuthFailed>());
  // The policy allows three attempts and this was the first failure: 3 - 1 = 2. The right password
  // after it still works.
  EXPECT_EQ(wrong->get_if<Response::AuthFailed>()->attempts_remaining, 2u);

  auto ok = client.ask(Request{Request::Login{"0.1.0", "alice", "s3cret"}});
  ASSERT_TRUE(ok.ok());
  ASSERT_TRUE(ok->is<Response::LoginOk>());
  EXPECT_EQ(ok->get_if<Response::LoginOk>()->home_dir, protocol::RemotePath(root()));

  auto listing = client.ask(Request{Request::ListDir{root(), false}});
  ASSERT_TRUE(listing.ok());
  ASSERT_TRUE(listing->is<Response::DirListing>());
  EXPECT_EQ(listing->get_if<Response::DirListing>()->entries.at(0).name, "hello.txt");
}

TEST_F(OverQuic, SignInNeedsTheClientCertificate) {
  Client anonymous;
  auto tofu = tls::build_tofu_client_config(std::nullopt);
  ASSERT_TRUE(anonymous.connect(server->endpoint(), tofu->config).ok());
  // The name and password are right; what this connection lacks is the certificate. The answer is
  // a plain Error, not the AuthFailed that a wrong password gets.
  auto reply = anonymous.ask(Request{Request::Login{"0.1.0", "alice", "s3cret"}});
  ASSERT_TRUE(reply.ok());
  ASSERT_TRUE(reply->is<Response::Error>());
  EXPECT_EQ(reply->get_if<Response::Error>()->code, ErrorCode::Unauthorized);
}

TEST_F(OverQuic, AnswersTheWireBytesItIsSent) {
  Client client;
  sign_in(client);
  // ListDir of "/" with hidden entries, framed by hand; "/" lies outside the served folder.
  const std::vector<std::uint8_t> request = {0x00, 0x00, 0x00, 0x0E, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x2F, 0x01};
  // The frame above opens with its body length, big-endian: 0x0E is 14. The body's numbers are
  // little-endian: request index 3 in four bytes, path length 1 in eight, then "/" (0x2F) and the
  // flag 1, so 4 + 8 + 1 + 1 = 14.
  auto reply = client.run([&]() -> asio::awaitable<std::vector<std::uint8_t>> {
    auto stream = co_await client.connection().open_stream();
    Status written = co_await (*stream)->write_all(request);
    EXPECT_TRUE(written.ok());
    Status finished = co_await (*stream)->finish();
    EXPECT_TRUE(finished.ok());
    std::vector<std::uint8_t> all, buf(4096);
    for (;;) {
      Result<std::size_t> n = co_await (*stream)->read_some(buf);
      // Zero bytes means the server ended its side; an error ends the loop as well, and the checks
      // below judge what had arrived.
      if (!n || *n == 0) break;
      all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    co_return all;
  });
  // Error (index 13), PermissionDenied (index 1), then the message.
  ASSERT_GE(reply.size(), 12u);
  // Skips the four length bytes and compares the two little-endian indexes that follow.
  EXPECT_THAT(std::vector<std::uint8_t>(reply.begin() + 4, reply.begin() + 12),
              ::testing::ElementsAre(0x0D, 0, 0, 0, 0x01, 0, 0, 0));
  // Widened to size_t before shifting, because a byte promoted to int could overflow at 24 bits.
  std::size_t body = (std::size_t{reply[0]} << 24) | (std::size_t{reply[1]} << 16) | (std::size_t{reply[2]} << 8) | reply[3];
  // The length covers the rest of the reply exactly, so the server sent one frame and nothing
  // after it.
  EXPECT_EQ(body + 4, reply.size());
}

TEST_F(OverQuic, FilesTravelBothWaysByteForByte) {
  Client client;
  sign_in(client);
  // Three full chunks and a short one, so the last chunk differs in size from the others.
  std::string content(3 * protocol::TRANSFER_CHUNK_SIZE + 12345, '\0');
  // The pattern repeats every 251 bytes: 0, 131, 11 (262 - 251) and so on. Bytes that are shifted,
  // or chunks that are swapped, therefore show up in the comparison unless the distance is a
  // multiple of 251.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
  const std::string path = root() + "/upload.bin";

  auto written = client.run([&]() -> asio::awaitable<Result<Response>> {
    auto stream = co_await client.connection().open_stream();
    Request request{Request::StreamWrite{path, 0, true, content.size()}};
    framing::FrameStatus sent = co_await framing::write_frame(**stream, request);
    EXPECT_TRUE(sent.ok());
    // The client waits for WriteReady before it sends the first chunk.
    framing::FrameResult<Response> ready = co_await framing::read_frame<Response>(**stream);
    EXPECT_TRUE(ready.ok() && ready->is<Response::WriteReady>());
    for (std::size_t at = 0; at < content.size(); at += protocol::TRANSFER_CHUNK_SIZE) {
      std::size_t n = std::min(protocol::TRANSFER_CHUNK_SIZE, content.size() - at);
      // The second field marks the end. It is true when this chunk reaches the content's full
      // size, which happens for the last one alone.
      StreamChunk chunk{std::vector<std::uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(at),
                                                  content.begin() + static_cast<std::ptrdiff_t>(at + n)),
                        at + n == content.size()};
      framing::FrameStatus chunk_sent = co_await framing::write_frame(**stream, chunk);
      EXPECT_TRUE(chunk_sent.ok());
    }
    Status finished = co_await (*stream)->finish();
    EXPECT_TRUE(finished.ok());
    framing::FrameResult<Response> done = co_await framing::read_frame<Response>(**stream);
    Result<Response> result = std::move(done);
    co_return result;
  });
  ASSERT_TRUE(written.ok()) << written.error().full();
  EXPECT_EQ(*written, Response{Response::WriteComplete{content.size()}});
  // Compared inside EXPECT_TRUE, so a mismatch does not print the whole file.
  EXPECT_TRUE(read_file(server->served_folder() / "upload.bin") == content);

  auto read_back = client.run([&]() -> asio::awaitable<std::string> {
    auto stream = co_await client.connection().open_stream();
    Request request{Request::StreamRead{path, 0, std::nullopt}};
    framing::FrameStatus sent = co_await framing::write_frame(**stream, request);
    EXPECT_TRUE(sent.ok());
    // The request is complete, so the client's side can end before the data comes back on the
    // other direction.
    Status finished = co_await (*stream)->finish();
    EXPECT_TRUE(finished.ok());
    framing::FrameResult<Response> meta = co_await framing::read_frame<Response>(**stream);
    EXPECT_TRUE(meta.ok() && meta->is<Response::StreamMeta>());
    std::string data;
    for (;;) {
      framing::FrameResult<StreamChunk> chunk = co_await framing::read_frame<StreamChunk>(**stream);
      // A broken stream just ends the loop; the comparison at the end then catches the missing
      // bytes.
      if (!chunk) break;
      data.append(chunk->data.begin(), chunk->data.end());
      if (chunk->eof) break;
    }
    co_return data;
  });
  EXPECT_TRUE(read_back == content);
}

TEST_F(OverQuic, MisbehavesOnlyAsToldAndOnlyForThatRequestKind) {
  Client client;
  sign_in(client);
  // The count 1 uses the fault up on the first ListDir, so the second gets a true listing. Set
  // before any request, as the server consults it when one arrives.
  server->misbehaviour().set<Request::ListDir>(Fault::reply(Response{Response::Ok{}}), 1);
  server->misbehaviour().set<Request::Stat>(Fault::close_stream());

  auto wrong = client.ask(Request{Request::ListDir{root(), false}});
  ASSERT_TRUE(wrong.ok());
  EXPECT_TRUE(wrong->is<Response::Ok>());
  auto right = client.ask(Request{Request::ListDir{root(), false}});
  ASSERT_TRUE(right.ok());
  EXPECT_TRUE(right->is<Response::DirListing>());

  auto closed = client.ask(Request{Request::Stat{root() + "/hello.txt"}});
  EXPECT_FALSE(closed.ok());
  // The stream ends where a reply frame should begin, and the client reports that as an error
  // rather than as an empty reply.
  EXPECT_THAT(closed.error().full(), ::testing::HasSubstr("unexpected eof"));

  // A well-formed frame with a bad body: length 4, then the little-endian index 0x11, which is 17.
  // Valid indexes run from 0 to 16, so decoding fails just past the last one.
  server->misbehaviour().set<Request::Properties>(Fault::raw({0x00, 0x00, 0x00, 0x04, 0x11, 0x00, 0x00, 0x00}));
  auto garbage = client.ask(Request{Request::Properties{root()}});
  EXPECT_FALSE(garbage.ok());
  EXPECT_THAT(garbage.error().full(), ::testing::HasSubstr("expected variant index 0 <= i < 17"));
}

TEST_F(OverQuic, RecordsHowTheClientClosed) {
  {
    // The end of this block destroys the client, which joins its thread, before the server is
    // asked what it saw.
    Client client;
    sign_in(client);
    client.connection().close(0, "client disconnect");
  }
  // The enrollment connection and the signed-in one.
  ASSERT_TRUE(server->wait_for_closed_connections(2, std::chrono::seconds(10)));
  auto closes = server->closed_connections();
  // Looks for a matching record anywhere in the list, so the order in which the connections ended
  // does not matter.
  EXPECT_TRUE(std::any_of(closes.begin(), closes.end(), [](const quic::CloseInfo& c) {
    return c.kind == quic::CloseInfo::Kind::PeerApplication && c.code == 0 && c.reason == "client disconnect";
  }));
}

// The next record on a stream; the bound only stops a broken test from hanging.
template <protocol::WireRecord T>
asio::awaitable<Result<T>> next_within_bound(quic::Stream& stream) {
  using namespace asio::experimental::awaitable_operators;
  // The timer runs on the coroutine's own executor, the same loop that delivers the stream's data.
  asio::steady_timer bound(co_await asio::this_coro::executor, std::chrono::seconds(10));
  auto read = framing::read_frame<T>(stream);
  auto expired = bound.async_wait(asio::use_awaitable);
  // Whichever finishes first wins and the other is cancelled. Index 0 is the record, index 1 the
  // timer.
  auto first = co_await (std::move(read) || std::move(expired));
  if (first.index() == 1) co_return Error("nothing arrived within 10 s");
  Result<T> got = std::move(std::get<0>(first));
  co_return got;
}

TEST_F(OverQuic, ANameThatIsNotUtf8IsLeftOutAndItsFolderStaysServed) {
  // A folder with names no protocol path can carry: a file, a folder (whose entries have
  // good names but no sendable path), and a link whose target is such a name.
  const fs::path mixed = server->served_folder() / "mixed";
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so this name cannot be sent as text.
  const std::string bad_file = "bad\xff\xfename.txt";
  // The literal is split because a hex escape takes every hex digit after it: in one piece, "d"
  // would be read as part of the number.
  const std::string bad_dir = "bad\xff" "dir";
  write_file(mixed / bad_file, "x");
  write_file(mixed / bad_dir / "inner-good.txt", "x");
  write_file(mixed / "good.txt", "x");
  fs::create_symlink(bad_file, mixed / "to-bad");
  fs::create_directory_symlink(bad_dir, mixed / "into-bad");
  const std::string folder = root() + "/mixed";
  auto at = [&](std::string_view name) { return protocol::RemotePath(folder + "/" + std::string(name)); };
  Client client;
  sign_in(client);

  auto listing = client.ask(Request{Request::ListDir{folder, true}});
  ASSERT_TRUE(listing.ok()) << listing.error().full();
  ASSERT_TRUE(listing->is<Response::DirListing>());
  std::vector<std::string> names;
  for (const auto& e : listing->get_if<Response::DirListing>()->entries) {
    names.push_back(e.name);
    // The link's own name is fine, so it stays in the listing; its target cannot be sent and is
    // left empty.
    if (e.name == "to-bad") {
      EXPECT_EQ(e.symlink_target, std::nullopt);
    }
  }
  EXPECT_THAT(names, ::testing::ElementsAre("good.txt", "into-bad", "to-bad"));

  auto hits = client.ask(Request{Request::Search{root(), "good", 100}});
  ASSERT_TRUE(hits.ok()) << hits.error().full();
  ASSERT_TRUE(hits->is<Response::SearchResults>());
  names.clear();
  for (const auto& e : hits->get_if<Response::SearchResults>()->entries) names.push_back(e.name);
  // inner-good.txt matches by name too, but its path runs through the folder with the bad name, so
  // no hit can carry it.
  EXPECT_THAT(names, ::testing::ElementsAre("good.txt"));

  // A folder whose real path cannot be sent is refused in words.
  auto through_link = client.ask(Request{Request::ListDir{at("into-bad"), false}});
  ASSERT_TRUE(through_link.ok()) << through_link.error().full();
  ASSERT_TRUE(through_link->is<Response::Error>());
  EXPECT_EQ(through_link->get_if<Response::Error>()->code, ErrorCode::InvalidPath);

  // The requests that work on the folder as a whole deal in its items on the disk.
  const std::size_t summary = Response(Response::OpSummary{}).index();
  // The order matters to what follows: Copy leaves "mixed (copy)" and Compress leaves
  // mixed.tar.gz, and both are used below.
  const std::vector<std::pair<Request, std::size_t>> whole_folder = {
      {Request{Request::Stat{folder}}, Response(Response::Stat{}).index()},
      {Request{Request::Properties{folder}}, Response(Response::Properties{}).index()},
      {Request{Request::Chmod{folder, 0755, true}}, summary},
      {Request{Request::Copy{{folder}, root()}}, summary},
      {Request{Request::Compress{{folder}, root() + "/mixed.tar.gz"}}, summary},
  };
  for (const auto& [request, reply_index] : whole_folder) {
    SCOPED_TRACE(request.index());
    auto reply = client.ask(request);
    ASSERT_TRUE(reply.ok()) << reply.error().full();
    EXPECT_EQ(reply->index(), reply_index) << (reply->is<Response::Error>() ? reply->get_if<Response::Error>()->message : "");
  }
  // The bad name exists byte for byte in the copy, so it was neither skipped nor rewritten.
  EXPECT_EQ(read_file(server->served_folder() / "mixed (copy)" / bad_file), "x");

  // Unpacked over itself, the archive names a member that is in the way; the message
  // names it as text.
  auto in_the_way = client.ask(Request{Request::Extract{root() + "/mixed.tar.gz", root()}});
  ASSERT_TRUE(in_the_way.ok()) << in_the_way.error().full();
  ASSERT_TRUE(in_the_way->is<Response::Error>());
  EXPECT_EQ(in_the_way->get_if<Response::Error>()->code, ErrorCode::AlreadyExists);
  // U+FFFD stands in for the first bad byte. Both bad names begin with "bad" and 0xFF, so the text
  // matches whichever of them the archive meets first.
  EXPECT_THAT(in_the_way->get_if<Response::Error>()->message, ::testing::HasSubstr("mixed/bad\uFFFD"));

  // The watch says nothing of such names and goes on; a rename across one is a move out
  // of or into the folder.
  auto watched = client.run([&]() -> asio::awaitable<std::vector<WatchEvent>> {
    std::vector<WatchEvent> seen;
    auto stream = co_await client.connection().open_stream();
    Request request{Request::WatchDir{folder}};
    framing::FrameStatus sent = co_await framing::write_frame(**stream, request);
    EXPECT_TRUE(sent.ok());
    Result<Response> started = co_await next_within_bound<Response>(**stream);
    EXPECT_TRUE(started.ok() && started->is<Response::WatchStarted>());
    // Each step pairs a change on the disk with the event that has to follow. The first writes the
    // bad name before the good one, so a watch that stopped at the bad name would fail to report
    // after.txt. The renames leave the unsendable side empty: good.txt moves out, renamed.txt
    // moves in.
    const std::vector<std::pair<std::function<void()>, WatchEvent>> steps = {
        {[&] {
           write_file(mixed / "new\xfe.txt", "x");
           write_file(mixed / "after.txt", "x");
         },
         WatchEvent{WatchEvent::FileCreated{at("after.txt")}}},
        {[&] { fs::rename(mixed / "good.txt", mixed / "good\xff"); },
         WatchEvent{WatchEvent::FileRenamed{at("good.txt"), std::nullopt}}},
        {[&] { fs::rename(mixed / bad_file, mixed / "renamed.txt"); },
         WatchEvent{WatchEvent::FileRenamed{std::nullopt, at("renamed.txt")}}},
    };
    for (const auto& [change, want] : steps) {
      change();
      for (;;) {
        Result<WatchEvent> event = co_await next_within_bound<WatchEvent>(**stream);
        if (!event) {
          // ASSERT cannot be used here, since it returns with a plain `return`, which a coroutine
          // does not allow.
          ADD_FAILURE() << event.error().full();
          co_return seen;
        }
        seen.push_back(*event);
        // Other events may come before the wanted one; they are kept in `seen` and checked after
        // the watch has ended.
        if (*event == want) break;
      }
    }
    Status finished = co_await (*stream)->finish();
    EXPECT_TRUE(finished.ok());
    co_return seen;
  });
  // after.txt is the one creation that may be reported, so an event for the badly named file, in
  // whatever form, fails here.
  for (const auto& event : watched) {
    EXPECT_FALSE(event.is<WatchEvent::FileCreated>() && event.get_if<WatchEvent::FileCreated>()->path != at("after.txt"));
  }

  auto removed = client.ask(Request{Request::Delete{{folder, root() + "/mixed (copy)"}, false}});
  ASSERT_TRUE(removed.ok()) << removed.error().full();
  // Two items, one for each folder named in the request, not for what they hold.
  EXPECT_EQ(*removed, (Response{Response::OpSummary{2, 0}}));
  EXPECT_FALSE(fs::exists(mixed));
}

TEST(TestServerStart, MakesItsCertificatesOnceAndKeepsThem) {
  TempDir tmp;
  fs::create_directories(tmp / "served");
  // Both starts use the same state folder, which is what the second server has to find the
  // certificates in.
  auto start = [&] {
    ServerOptions options;
    options.served_folder = tmp / "served";
    options.state_folder = tmp / "state";
    (void)options.users.add("a:b");
    return TestServer::start(std::move(options));
  };
  std::string first_ca;
  {
    auto server = start();
    ASSERT_TRUE(server.ok()) << server.error().full();
    // The options set no port, yet the server must report a real one that clients can connect to.
    EXPECT_NE((*server)->port(), 0);
    first_ca = read_file((*server)->certs_dir() / "ca.crt");
  }
  auto again = start();
  ASSERT_TRUE(again.ok());
  // Compared after the first server is gone, so the match comes from the state folder. A new CA
  // would not vouch for client certificates issued under the old one.
  EXPECT_EQ(read_file((*again)->certs_dir() / "ca.crt"), first_ca);

  ServerOptions missing;
  missing.served_folder = tmp / "nope";
  missing.state_folder = tmp / "state";
  EXPECT_FALSE(TestServer::start(std::move(missing)).ok());
}

}  // namespace
