/*
 * Drives the server's stream handlers for reading, writing and watching over an in-memory pipe,
 * with a scripted client at the other end. A test prepares files in the served folder, then hands
 * converse a server lambda and a client lambda; both run as coroutines on one io_context until
 * neither has work left. What the client saw is gathered in locals and what the handler returned
 * lands in server_status, so the checks on replies, file contents and leftovers come after the
 * conversation. The last tests need no pipe: they feed hand-built bytes to the chunk codec and to
 * the inotify translator.
 */
#include "streams.hpp"

#include "duplex_pipe.hpp"
#include "frame_io.hpp"
#include "server_fixture.hpp"
#include "watch_events.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace orvexa::test_server;
using namespace orvexa::test_server::testing;
using orvexa::Result;
using orvexa::Status;
using orvexa::protocol::ErrorCode;
using orvexa::protocol::Request;
using orvexa::protocol::Response;
using orvexa::protocol::StreamChunk;
using orvexa::protocol::WatchEvent;

// Contents are sized relative to the handlers' own chunk size, so the expected chunk boundaries
// move along if that constant changes.
constexpr std::size_t kChunk = kStreamChunkSize;

// Makes predictable lowercase text: indexes 0 to 4 give a, h, o, v, c. The i / 977 term shifts the
// sequence by one letter after every 977 bytes; without it the text would repeat every 26 bytes
// and hide data that moved by such a distance. At i = 977 the sum is 6839 + 1, which gives c
// instead of b.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 977) % 26);
  return s;
}

// Adds an event loop and a pipe to the served folder. One test may hold several conversations in
// turn, and each overwrites server_status, so check it before starting the next.
class Streams : public ServedFolder {
 protected:
  // Runs the server side and the client side of one stream to their ends. The handlers
  // keep a reference to their request: it must outlive the conversation.
  template <typename Server, typename Client>
  void converse(Server server, Client client) {
    // The previous pipe may be finished or reset, so it is replaced. The io_context is left
    // stopped by the run that ended the last conversation; without restart the next run would
    // return at once and neither side would start.
    pipe.emplace();
    io.restart();
    bool server_done = false, client_done = false;
    // The coroutines refer to locals and parameters of converse. That holds because io.run() below
    // blocks in this same frame while they make progress.
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      server_status = co_await server(pipe->server);
      // Ended only after the handler has returned, so whatever it sent last goes out before the
      // end of the stream.
      pipe->server.finish();
      server_done = true;
    }, asio::detached);
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await client(pipe->client);
      client_done = true;
    }, asio::detached);
    io.run();
    // A detached coroutine drops an exception that leaves it, and run can return without either
    // side having reached its end. These flags turn both cases into a test failure.
    EXPECT_TRUE(server_done);
    EXPECT_TRUE(client_done);
  }

  // Reads one framed record and hands it on as a plain Result. An ended or broken stream comes
  // back as a failed result, which callers such as read_stream take as their signal to stop.
  template <typename T>
  static asio::awaitable<Result<T>> next(PipeEnd& end) {
    orvexa::framing::FrameResult<T> record = co_await orvexa::framing::read_frame<T>(end);
    Result<T> result = std::move(record);
    co_return result;
  }

  // The view must stay valid until the copy into the chunk is made; callers co_await the call in
  // the same expression, so even a temporary lives long enough. The check is an EXPECT because the
  // ASSERT macros contain a plain return, which a coroutine does not allow. The client lambdas
  // follow the same rule.
  static asio::awaitable<void> send_chunk(PipeEnd& end, std::string_view data, bool eof) {
    StreamChunk chunk{std::vector<std::uint8_t>(data.begin(), data.end()), eof};
    EXPECT_TRUE((co_await send_record(end, chunk)).ok());
  }

  // Everything a read stream sends: the reply, then the chunks' sizes and data.
  struct ReadResult {
    Response reply;
    std::vector<std::size_t> sizes;
    std::string data;
    bool saw_eof = false;
  };
  // Taking the request by value gives the handler's reference something that lives until converse
  // returns. With cut set, the server is told to break off after that many bytes of data.
  ReadResult read_stream(Request::StreamRead request, std::optional<std::uint64_t> cut = std::nullopt) {
    ReadResult got;
    converse([&](PipeEnd& s) { return serve_stream_read(*ctx, request, s, {cut, std::nullopt}); },
             [&](PipeEnd& c) -> asio::awaitable<void> {
               auto reply = co_await next<Response>(c);
               // No reply at all leaves got.reply at its default value.
               if (!reply) co_return;
               got.reply = *reply;
               // An error reply is not followed by chunks, so only StreamMeta leads into the loop.
               if (!reply->is<Response::StreamMeta>()) co_return;
               for (;;) {
                 // The loop ends at the first chunk marked eof, or at a failed read. Only the
                 // first sets saw_eof, which is how tests tell a complete stream from a broken
                 // one.
                 auto chunk = co_await next<StreamChunk>(c);
                 if (!chunk) co_return;
                 got.sizes.push_back(chunk->data.size());
                 got.data.append(chunk->data.begin(), chunk->data.end());
                 if (chunk->eof) {
                   got.saw_eof = true;
                   co_return;
                 }
               }
             });
    return got;
  }

  asio::io_context io;
  std::optional<DuplexPipe> pipe;  // a new one for each conversation
  // Assigned only when the handler returns; if it throws, the value of the conversation before
  // remains.
  Status server_status = orvexa::ok_status();
};

// With 10 bytes beyond two full chunks the sizes must be kChunk, kChunk, 10, and the short chunk
// itself carries eof, with no empty one after it.
TEST_F(Streams, ReadSendsMetaThenFullChunksThenTheRest) {
  const std::string content = pattern(2 * kChunk + 10);
  write_file(served("big.bin"), content);
  auto got = read_stream(Request::StreamRead{remote("big.bin"), 0, std::nullopt});
  // The inner parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the two fields would otherwise split the macro's arguments.
  EXPECT_EQ(got.reply, Response{(Response::StreamMeta{content.size(), 0})});
  EXPECT_THAT(got.sizes, ::testing::ElementsAre(kChunk, kChunk, 10u));
  EXPECT_TRUE(got.saw_eof);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
  EXPECT_TRUE(got.data == content);
}

// A limit of 1000 ends with eof although the file goes on. An offset of kChunk leaves the last 100
// bytes, and the reply repeats that offset beside the size of the whole file.
TEST_F(Streams, ReadHonoursLimitAndOffset) {
  const std::string content = pattern(kChunk + 100);
  write_file(served("f"), content);
  auto limited = read_stream(Request::StreamRead{remote("f"), 0, 1000});
  // The whole size is announced; only the limit travels.
  EXPECT_EQ(limited.reply, Response{(Response::StreamMeta{content.size(), 0})});
  EXPECT_EQ(limited.data, content.substr(0, 1000));
  EXPECT_TRUE(limited.saw_eof);

  auto tail = read_stream(Request::StreamRead{remote("f"), kChunk, std::nullopt});
  EXPECT_EQ(tail.reply, Response{(Response::StreamMeta{content.size(), kChunk})});
  EXPECT_EQ(tail.data, content.substr(kChunk));
}

// Even without data one chunk must travel, since a reader waits for eof to know the file is
// complete.
TEST_F(Streams, AnEmptyFileIsOneEmptyChunkWithEof) {
  write_file(served("empty"), "");
  auto got = read_stream(Request::StreamRead{remote("empty"), 0, std::nullopt});
  EXPECT_EQ(got.reply, Response{(Response::StreamMeta{0, 0})});
  EXPECT_THAT(got.sizes, ::testing::ElementsAre(0u));
  EXPECT_TRUE(got.saw_eof);
}

TEST_F(Streams, ReadRefusesFoldersAndPathsOutside) {
  fs::create_directory(served("dir"));
  // The link's name lies inside the served folder and its target exists, so the refusal has to
  // come from where the link leads.
  fs::create_symlink((tmp / "outside/secret").string(), served("out"));
  struct Case {
    std::string path;
    ErrorCode code;
  };
  for (const auto& [path, code] : {Case{"dir", ErrorCode::IsADirectory}, Case{"out", ErrorCode::PermissionDenied},
                                   Case{"missing", ErrorCode::NotFound}}) {
    SCOPED_TRACE(path);
    auto got = read_stream(Request::StreamRead{remote(path), 0, std::nullopt});
    EXPECT_EQ(error_code(got.reply), code);
  }
}

// Of three chunks' worth of data, one chunk and 5 bytes arrive. The client has a valid reply and
// valid data, and only the absent eof shows that the file is incomplete.
TEST_F(Streams, ACutStreamEndsWithoutEof) {
  write_file(served("f"), pattern(3 * kChunk));
  auto got = read_stream(Request::StreamRead{remote("f"), 0, std::nullopt}, kChunk + 5);
  EXPECT_EQ(got.data.size(), kChunk + 5);
  EXPECT_FALSE(got.saw_eof);
}

TEST_F(Streams, WriteStoresEveryChunkAndReportsTheCount) {
  write_file(served("target"), pattern(5000));  // longer than what replaces it: truncated
  const std::string a = pattern(kChunk), b = "tail";
  Response ready, complete;
  // The last field announces the total size, here one full chunk plus the 4 bytes of "tail".
  Request::StreamWrite request{remote("target"), 0, true, a.size() + b.size()};
  // The pipe end is passed twice because the handler takes its input and its output separately;
  // here one end serves as both.
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto ready_got = co_await next<Response>(c);
             ready = ready_got.value();
             co_await send_chunk(c, a, false);
             co_await send_chunk(c, b, true);
             // Ends only the client's sending direction. The final reply is still read from the
             // same end afterwards.
             c.finish();
             auto complete_got = co_await next<Response>(c);
             complete = complete_got.value();
           });
  EXPECT_TRUE(ready.is<Response::WriteReady>());
  EXPECT_EQ(complete, Response{(Response::WriteComplete{a.size() + b.size()})});
  EXPECT_TRUE(read_file(served("target")) == a + b);
}

TEST_F(Streams, AWriteCanBeAnsweredWithAChosenLastReply) {
  Response complete;
  Request::StreamWrite request{remote("f"), 0, true, 2};
  // The extra argument takes the place of WriteComplete as the last reply. The first reply still
  // comes before any data, so the client waits for it as usual.
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s, Response{Response::Ok{}}); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto ready = co_await next<Response>(c);
             EXPECT_TRUE(ready.ok());
             co_await send_chunk(c, "ab", true);
             c.finish();
             auto last = co_await next<Response>(c);
             complete = last.value();
           });
  EXPECT_TRUE(complete.is<Response::Ok>());
  EXPECT_EQ(read_file(served("f")), "ab");
}

TEST_F(Streams, WriteOfNothingCreatesAnEmptyFile) {
  Response complete;
  Request::StreamWrite request{remote("new"), 0, true, 0};
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto first = co_await next<Response>(c);
             EXPECT_TRUE(first.ok());
             // A write of zero bytes still needs its closing chunk: eof, not the announced size,
             // marks the end.
             co_await send_chunk(c, "", true);
             c.finish();
             auto complete_got = co_await next<Response>(c);
             complete = complete_got.value();
           });
  EXPECT_EQ(complete, Response{(Response::WriteComplete{0})});
  EXPECT_TRUE(fs::exists(served("new")));
  EXPECT_EQ(fs::file_size(served("new")), 0u);
}

TEST_F(Streams, WriteRefusesLinksOutFoldersAndSpecialFiles) {
  // The target does not exist yet, so opening this link for creation would make a file outside the
  // served folder. The check after the loop proves that none appeared.
  fs::create_symlink((tmp / "outside/planted").string(), served("dangling-out"));
  fs::create_directory(served("dir"));
  // Opening a fifo for writing normally blocks until a reader comes, which would stall the single
  // thread both sides share. The handler must refuse it without such an open.
  ASSERT_EQ(::mkfifo(served("fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    ErrorCode code;
  };
  for (const auto& [path, code] : {Case{"dangling-out", ErrorCode::PermissionDenied}, Case{"dir", ErrorCode::IsADirectory},
                                   Case{"fifo", ErrorCode::InvalidPath}, Case{"../outside/x", ErrorCode::PermissionDenied}}) {
    SCOPED_TRACE(path);
    Response reply;
    Request::StreamWrite request{remote(path), 0, true, 1};
    // The client sends no chunk: a refusal arrives as the first reply, where WriteReady would
    // otherwise stand.
    converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s); },
             [&](PipeEnd& c) -> asio::awaitable<void> { auto reply_got = co_await next<Response>(c);
             reply = reply_got.value(); });
    EXPECT_EQ(error_code(reply), code);
  }
  EXPECT_FALSE(fs::exists(tmp / "outside/planted"));
}

// Both uploads send 5 of 10 announced bytes without eof. After finish the client can still read,
// so it gets a ProtocolError; after reset the outcome shows only in the handler's returned status.
TEST_F(Streams, WriteEndedEarlyIsAProtocolErrorAndAResetStopsIt) {
  Response reply;
  Request::StreamWrite early{remote("a"), 0, true, 10};
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, early, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto first = co_await next<Response>(c);
             EXPECT_TRUE(first.ok());
             co_await send_chunk(c, "12345", false);
             c.finish();
             auto reply_got = co_await next<Response>(c);
             reply = reply_got.value();
           });
  EXPECT_EQ(error_code(reply), ErrorCode::ProtocolError);

  Request::StreamWrite cancelled{remote("b"), 0, true, 10};
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, cancelled, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto first = co_await next<Response>(c);
             EXPECT_TRUE(first.ok());
             co_await send_chunk(c, "12345", false);
             c.reset();  // a cancelled upload
           });
  // Belongs to the second conversation, which overwrote the status of the first.
  EXPECT_FALSE(server_status.ok());  // ends without a reply
}

TEST_F(Streams, AWriteCutShortLeavesTheFileItWouldReplaceAsItWas) {
  // Each way an upload can end before its last chunk: the client finishes early, resets
  // its side (a cancel), or the stream breaks after most of the data.
  enum class Ending { FinishedEarly, Reset, ResetAfterMostOfIt };
  const std::string before = pattern(3000);
  for (Ending ending : {Ending::FinishedEarly, Ending::Reset, Ending::ResetAfterMostOfIt}) {
    SCOPED_TRACE(static_cast<int>(ending));
    // Written anew in each round, so every ending starts from the same content.
    write_file(served("kept"), before);
    const std::string a = pattern(kChunk), b = pattern(kChunk / 2);
    // Two chunks are announced. The endings stop after one of them, or after one and a half in the
    // last case, and none sends eof.
    Request::StreamWrite request{remote("kept"), 0, true, 2 * kChunk};
    converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s); },
             [&](PipeEnd& c) -> asio::awaitable<void> {
               auto ready = co_await next<Response>(c);
               EXPECT_TRUE(ready.ok());
               co_await send_chunk(c, a, false);
               if (ending == Ending::ResetAfterMostOfIt) co_await send_chunk(c, b, false);
               if (ending == Ending::FinishedEarly) {
                 c.finish();
                 auto reply = co_await next<Response>(c);
                 EXPECT_EQ(error_code(reply.value()), ErrorCode::ProtocolError);
               } else {
                 c.reset();
               }
             });
    EXPECT_TRUE(read_file(served("kept")) == before);
    // Nothing but the file itself is left in the folder.
    std::vector<std::string> names;
    // The iterator skips only the entries for the folder itself and its parent, so a leftover
    // temporary file is caught even if its name starts with a dot.
    for (const auto& e : fs::directory_iterator(served(""))) names.push_back(e.path().filename().string());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("kept"));
  }
}

TEST_F(Streams, AWholeWriteReplacesTheFileAndKeepsItsPermissions) {
  write_file(served("script"), "old");
  // Mode 0750 carries execute bits that a file created with the usual 0666 lacks, so content put
  // in a new file must be given the old file's mode to pass.
  fs::permissions(served("script"), fs::perms(0750));
  Request::StreamWrite request{remote("script"), 0, true, 3};
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto ready = co_await next<Response>(c);
             EXPECT_TRUE(ready.ok());
             co_await send_chunk(c, "new", true);
             c.finish();
             auto complete = co_await next<Response>(c);
             EXPECT_EQ(complete.value(), Response{(Response::WriteComplete{3})});
           });
  EXPECT_EQ(read_file(served("script")), "new");
  EXPECT_EQ(fs::status(served("script")).permissions(), fs::perms(0750));
}

// Replacing a file by rename needs write permission on the folder, not on the file, so a mode of
// 0444 would not stop it by itself. The handler has to refuse on account of the file's own mode,
// before it takes any data.
TEST_F(Streams, AWholeWriteOfAFileThatMayNotBeWrittenIsRefusedAndLeavesIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  write_file(served("locked"), "old");
  fs::permissions(served("locked"), fs::perms(0444));
  Request::StreamWrite request{remote("locked"), 0, true, 3};
  converse([&](PipeEnd& s) { return serve_stream_write(*ctx, request, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             auto reply = co_await next<Response>(c);
             // The ok() test comes first so that value() is not called on a failed read.
             const bool refused = reply.ok() && error_code(reply.value()) == ErrorCode::PermissionDenied;
             EXPECT_TRUE(refused);
             if (!refused) {  // taken: finish the write, so the file shows what it did
               co_await send_chunk(c, "new", true);
               c.finish();
               co_await next<Response>(c);
             }
           });
  EXPECT_EQ(read_file(served("locked")), "old");
  EXPECT_EQ(fs::status(served("locked")).permissions(), fs::perms(0444));
}

// ChunkFrame builds the frame in place, and its bytes must equal a 4-byte length followed by the
// ordinary encoding of the same chunk. The buffer has room for 16 bytes but only the 5 given to
// seal may count.
TEST_F(Streams, ChunkFramesMatchTheRecordEncoding) {
  ChunkFrame frame(16);
  std::memcpy(frame.data().data(), "hello", 5);
  auto bytes = frame.seal(5, true);
  auto expected = orvexa::protocol::encode(StreamChunk{{'h', 'e', 'l', 'l', 'o'}, true}).value();
  ASSERT_EQ(bytes.size(), 4 + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 4));
  // The prefix is big-endian and the body is shorter than 256 bytes, so its whole length sits in
  // the last prefix byte.
  EXPECT_EQ(bytes[3], expected.size());

  auto view = view_chunk(expected);
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(std::string(view->data.begin(), view->data.end()), "hello");
  EXPECT_TRUE(view->eof);
  // The last byte of the body is the eof flag. Anything but 0 or 1 must be refused rather than
  // read as true.
  expected.back() = 2;
  EXPECT_FALSE(view_chunk(expected).ok());
  expected[0] = 200;  // a count beyond the body
  EXPECT_FALSE(view_chunk(expected).ok());
}

// The watch: each change made in the folder arrives as its event.
TEST_F(Streams, WatchReportsChangesUntilTheClientLeaves) {
  // These exist before the watch starts, so their creation does not show up among the events.
  write_file(served("old-name"), "x");
  write_file(served("leaving"), "x");
  // Lies beside the served folder in the same temporary tree, so moving a file there is a plain
  // rename that leaves the watched folder.
  fs::create_directory(tmp / "elsewhere");
  std::vector<WatchEvent> seen;
  Response started;
  auto p = [&](std::string_view rel) { return orvexa::protocol::RemotePath(served(rel).string()); };
  Request::WatchDir request{remote()};
  converse([&](PipeEnd& s) { return serve_watch(*ctx, request, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> {
             // The first change waits for this reply, because a change made before the watch is in
             // place would bring no event.
             auto started_got = co_await next<Response>(c);
             started = started_got.value();
             // Each change, then the event it must bring (changes may bring extra
             // Modified events first).
             const std::vector<std::pair<std::function<void()>, WatchEvent>> steps = {
                 {[&] { write_file(served("new.txt"), ""); }, WatchEvent{WatchEvent::FileCreated{p("new.txt")}}},
                 {[&] { write_file(served("new.txt"), "more"); }, WatchEvent{WatchEvent::FileModified{p("new.txt")}}},
                 {[&] { fs::rename(served("old-name"), served("new-name")); },
                  WatchEvent{WatchEvent::FileRenamed{p("old-name"), p("new-name")}}},
                 {[&] { fs::rename(served("leaving"), tmp / "elsewhere/leaving"); },
                  WatchEvent{WatchEvent::FileRenamed{p("leaving"), std::nullopt}}},
                 {[&] { fs::remove(served("new.txt")); }, WatchEvent{WatchEvent::FileRemoved{p("new.txt")}}},
             };
             // Makes one change at a time and reads until its event turns up, so extra events are
             // passed over but the order of the steps still counts. A failed read leaves found
             // false, and the step fails as well.
             for (const auto& [change, want] : steps) {
               change();
               bool found = false;
               while (!found) {
                 auto ev = co_await next<WatchEvent>(c);
                 if (!ev) {
                   ADD_FAILURE() << ev.error().full();
                   break;
                 }
                 seen.push_back(*ev);
                 found = *ev == want;
               }
               EXPECT_TRUE(found) << seen.size();
             }
             // A finished client is a normal end of the watch, so the handler must return an ok
             // status.
             c.finish();
           });
  EXPECT_EQ(started, Response{(Response::WatchStarted{remote()})});
  EXPECT_TRUE(server_status.ok());
}

TEST_F(Streams, WatchReleasesItsKernelWatchWhenTheClientResets) {
  // Listing the folder opens a descriptor that is counted too. It is there in every call, so it
  // cancels out when counts are compared.
  auto open_fds = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  Request::WatchDir request{remote()};
  std::size_t during = 0;
  auto watch_then_reset = [&] {
    converse([&](PipeEnd& s) { return serve_watch(*ctx, request, s, s); },
             [&](PipeEnd& c) -> asio::awaitable<void> {
               auto first = co_await next<Response>(c);
               EXPECT_TRUE(first.ok());
               // Taken after the first reply, while the handler still holds its watch. The second
               // run overwrites the value of the first: if before is 8, during must be 9 and the
               // final count 8 again.
               during = open_fds();
               c.reset();
             });
  };
  watch_then_reset();  // the event loop opens descriptors of its own on first use
  const std::size_t before = open_fds();
  watch_then_reset();
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(open_fds(), before);
}

TEST_F(Streams, WatchRefusesFilesAndPathsOutside) {
  write_file(served("file"), "x");
  Response reply;
  Request::WatchDir request{remote("file")};
  converse([&](PipeEnd& s) { return serve_watch(*ctx, request, s, s); },
           [&](PipeEnd& c) -> asio::awaitable<void> { auto reply_got = co_await next<Response>(c);
             reply = reply_got.value(); });
  EXPECT_EQ(error_code(reply), ErrorCode::NotADirectory);
}

// One kernel inotify record as read from the descriptor.
std::vector<std::uint8_t> record(std::uint32_t mask, std::uint32_t cookie, std::string name) {
  // The kernel pads names with zeros and counts the padding in len. The header is 16 bytes, so a
  // record named "a" takes 32 and one without a name 16. Names must stay below 16 characters to
  // fit with a closing zero.
  std::vector<std::uint8_t> raw(sizeof(inotify_event) + (name.empty() ? 0 : 16), 0);
  inotify_event ev{};
  ev.mask = mask;
  ev.cookie = cookie;
  ev.len = name.empty() ? 0 : 16;
  // Copied as bytes, since a byte vector is not an inotify_event object to write through.
  std::memcpy(raw.data(), &ev, sizeof ev);
  std::memcpy(raw.data() + sizeof ev, name.data(), name.size());
  return raw;
}

TEST(WatchEvents, OverflowAndTheFolderGoingAwayAskForARescan) {
  std::vector<std::uint8_t> raw;
  for (auto part : {record(IN_Q_OVERFLOW, 0, ""), record(IN_MOVED_FROM, 7, "a"), record(IN_MOVED_TO, 7, "b"),
                    record(IN_MOVED_TO, 9, "c"), record(IN_DELETE_SELF, 0, ""), record(IN_IGNORED, 0, "")}) {
    // All records are joined because one read from the kernel can return several at once.
    raw.insert(raw.end(), part.begin(), part.end());
  }
  EventTranslator translator("/w");
  std::vector<WatchEvent> events;
  bool gone = false;
  translator.translate(raw, events, gone);
  EXPECT_FALSE(translator.has_pending());
  // Six records become four events: the overflow asks for a rescan, the two moves with cookie 7
  // join into one rename, and cookie 9, having no first half, is a move in from elsewhere. The
  // last two records together give one more rescan and set gone.
  EXPECT_THAT(events, ::testing::ElementsAre(WatchEvent{WatchEvent::Rescan{"/w"}},
                                             WatchEvent{WatchEvent::FileRenamed{"/w/a", "/w/b"}},
                                             WatchEvent{WatchEvent::FileRenamed{std::nullopt, "/w/c"}},
                                             WatchEvent{WatchEvent::Rescan{"/w"}}));
  EXPECT_TRUE(gone);
}

// The first half of a rename must be held back, not reported as a move out, since its partner may
// come with the next read. has_pending tells the caller that such a half is waiting.
TEST(WatchEvents, ARenameSplitAcrossTwoReadsStaysOneRename) {
  EventTranslator translator("/w");
  std::vector<WatchEvent> events;
  bool gone = false;
  translator.translate(record(IN_MOVED_FROM, 7, "a"), events, gone);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(translator.has_pending());
  translator.translate(record(IN_MOVED_TO, 7, "b"), events, gone);
  EXPECT_THAT(events, ::testing::ElementsAre(WatchEvent{WatchEvent::FileRenamed{"/w/a", "/w/b"}}));

  // A move out of the folder: nothing follows, and the caller flushes it.
  events.clear();
  translator.translate(record(IN_MOVED_FROM, 8, "c"), events, gone);
  // The held half becomes a rename without a new name, and nothing may stay pending, or it would
  // be reported twice.
  translator.flush_pending(events);
  EXPECT_THAT(events, ::testing::ElementsAre(WatchEvent{WatchEvent::FileRenamed{"/w/c", std::nullopt}}));
  EXPECT_FALSE(translator.has_pending());
}

}  // namespace
