#include "framing/frame.hpp"
#include "framing/memory_pipe.hpp"
#include "poll_run.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <optional>

namespace orvexa::framing {
namespace {

using protocol::Request;
using protocol::Response;
using protocol::StreamChunk;
using Bytes = std::vector<std::uint8_t>;

using test_support::run;

void feed(MemoryPipeWriter& w, const Bytes& bytes) { ASSERT_TRUE(run(w.write_all(bytes)).value().ok()); }

// A stream that hands out given bytes, then ends, and records the largest buffer it was
// asked to fill: that is what the reader had allocated for the body.
class RecordingReader final : public ByteReader {
 public:
  explicit RecordingReader(Bytes bytes) : bytes_(std::move(bytes)) {}
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override {
    largest_request = std::max(largest_request, buf.size());
    std::size_t n = std::min(buf.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
    pos_ += n;
    co_return n;
  }
  std::size_t largest_request = 0;

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

TEST(Frames, WriteThenReadOnOneStream) {
  auto [reader, writer] = make_memory_pipe();
  reader->set_max_read(3);  // the reader must cope with bytes trickling in
  Response first = Response::WriteComplete{10};
  Response second = Response::DirListing{"/", "/", {}};
  ASSERT_TRUE(run(write_frame(*writer, first)).value().ok());
  EXPECT_EQ(reader->buffered(), 4u + 12u);
  ASSERT_TRUE(run(write_frame(*writer, second)).value().ok());  // still open after a write
  auto a = run(read_frame<Response>(*reader)).value();
  auto b = run(read_frame<Response>(*reader)).value();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, first);
  EXPECT_EQ(*b, second);
  writer->finish();
  auto end = run(read_frame<Response>(*reader)).value();
  ASSERT_FALSE(end.ok());
  EXPECT_TRUE(end.error().is<FrameError::UnexpectedEof>());
}

TEST(Frames, LayoutIsBigEndianLengthThenBody) {
  auto frame = encode_frame(Response(Response::WriteComplete{10}));
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(Bytes(frame->bytes().begin(), frame->bytes().end()),
            (Bytes{0, 0, 0, 12, 0x0B, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Frames, LengthLimit) {
  // A body of exactly MAX_FRAME_LEN bytes: a chunk of MAX - 9 data bytes.
  StreamChunk largest{Bytes(MAX_FRAME_LEN - 9, 0x5A), true};
  {
    auto [reader, writer] = make_memory_pipe();
    ASSERT_TRUE(run(write_frame(*writer, largest)).value().ok());
    auto back = run(read_frame<StreamChunk>(*reader)).value();
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->data.size(), MAX_FRAME_LEN - 9);
    EXPECT_TRUE(back->eof);
  }
  {
    // One byte more is refused before anything is written.
    auto [reader, writer] = make_memory_pipe();
    StreamChunk too_big{Bytes(MAX_FRAME_LEN - 8, 0), false};
    auto status = run(write_frame(*writer, too_big)).value();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), FrameError(FrameError::FrameTooLarge{67'108'865}));
    EXPECT_EQ(status.error().message(), "frame too large: 67108865 bytes (max 67108864)");
    EXPECT_EQ(writer->written(), 0u);
  }
  {
    // A length of 04 00 00 01 is refused without reading any further.
    auto [reader, writer] = make_memory_pipe();
    feed(*writer, Bytes{0x04, 0x00, 0x00, 0x01, 0xAA, 0xBB});
    auto r = run(read_frame<StreamChunk>(*reader)).value();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "frame too large: 67108865 bytes (max 67108864)");
    EXPECT_EQ(reader->consumed(), 4u);
  }
}

TEST(Frames, AnnouncedLengthIsNotAllocatedBeforeBytesArrive) {
  Bytes stream{0x04, 0x00, 0x00, 0x00};  // announces 64 MiB...
  stream.resize(4 + 100, 0x01);          // ...then sends 100 bytes and ends
  RecordingReader reader(stream);
  auto r = run(read_frame<StreamChunk>(reader)).value();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is<FrameError::Io>());
  EXPECT_LE(reader.largest_request, 64u * 1024);
}

TEST(Frames, TruncatedStreams) {
  const Error reset("stream reset by peer (code 0)");
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<Error> end;  // none: a clean finish
    std::string message;
    bool unexpected_eof;
  };
  const Case cases[] = {
      {"ends at once", {}, std::nullopt, "unexpected eof", true},
      {"ends inside the length", {0, 0}, std::nullopt, "unexpected eof", true},
      {"reset inside the length", {0, 0}, reset, "i/o error: stream reset by peer (code 0)", false},
      {"ends inside the body", {0, 0, 0, 9, 1, 2}, std::nullopt, "i/o error: unexpected end of file", false},
      {"reset inside the body", {0, 0, 0, 9, 1, 2}, reset, "i/o error: stream reset by peer (code 0)", false},
      {"empty body", {0, 0, 0, 0}, std::nullopt, "serialization error: io error: unexpected end of file", false},
      {"bad record", {0, 0, 0, 4, 0x11, 0, 0, 0}, std::nullopt,
       "serialization error: invalid value: integer `17`, expected variant index 0 <= i < 17", false},
  };
  for (const Case& c : cases) {
    auto [reader, writer] = make_memory_pipe();
    feed(*writer, c.bytes);
    if (c.end) {
      writer->reset(*c.end);
    } else {
      writer->finish();
    }
    auto r = run(read_frame<Response>(*reader)).value();
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
    EXPECT_EQ(r.error().is<FrameError::UnexpectedEof>(), c.unexpected_eof) << c.what;
  }
}

TEST(Frames, ReaderWaitsForTheWriter) {
  auto [reader, writer] = make_memory_pipe();
  asio::io_context io;
  std::optional<FrameResult<Response>> got;
  asio::co_spawn(io, [&, r = reader]() -> asio::awaitable<void> { got.emplace(co_await read_frame<Response>(*r)); },
                 asio::detached);
  io.poll();
  EXPECT_FALSE(got.has_value());  // suspended: nothing written yet
  asio::co_spawn(io, [&, w = writer]() -> asio::awaitable<void> {
    (void)co_await write_frame(*w, Response(Response::Ok{}));
  }, asio::detached);
  io.poll();
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(got->ok());
  EXPECT_EQ(**got, Response(Response::Ok{}));
}

TEST(Frames, WriteFailures) {
  {
    auto [reader, writer] = make_memory_pipe();
    writer->fail_writes(Error("connection lost"));
    auto status = run(write_frame(*writer, StreamChunk{{1}, true})).value();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "i/o error: connection lost");
  }
  {
    auto [reader, writer] = make_memory_pipe();
    Request bad = Request::ListDir{protocol::RemotePath(std::string("/\xED\xA0\x80")), false};
    auto status = run(write_frame(*writer, bad)).value();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "serialization error: path contains invalid UTF-8 characters");
    EXPECT_EQ(writer->written(), 0u);
  }
}

TEST(FrameErrorText, DisplayCauseChainAndDebug) {
  struct Case {
    FrameError error;
    std::string display;
    std::string chain;
    std::string debug;
    bool has_cause;
  };
  const Case cases[] = {
      // Each cause once: the display text already says the outermost one.
      {FrameError::Io{Error("stream reset")}, "i/o error: stream reset", "i/o error: stream reset",
       "Io(\"stream reset\")", true},
      {FrameError::Io{Error("idle time-out").context("connection lost")}, "i/o error: connection lost",
       "i/o error: connection lost: idle time-out", "Io(\"connection lost: idle time-out\")", true},
      {FrameError::Codec{Error("tag for enum is not valid, found 7")},
       "serialization error: tag for enum is not valid, found 7",
       "serialization error: tag for enum is not valid, found 7", "Codec(\"tag for enum is not valid, found 7\")",
       true},
      {FrameError::FrameTooLarge{67'108'865}, "frame too large: 67108865 bytes (max 67108864)",
       "frame too large: 67108865 bytes (max 67108864)", "FrameTooLarge(67108865)", false},
      {FrameError::UnexpectedEof{}, "unexpected eof", "unexpected eof", "UnexpectedEof", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
    EXPECT_EQ(fmt::format("{:#}", c.error), c.chain);
    EXPECT_EQ(fmt::format("{:?}", c.error), c.debug);
    EXPECT_EQ(c.error.cause() != nullptr, c.has_cause);
    Error as_error = c.error;
    EXPECT_EQ(fmt::format("{:#}", as_error.context("listing failed")), "listing failed: " + c.chain);
  }
  // A result converts for callers that add context and pass the failure on.
  FrameResult<Response> failed = FrameError(FrameError::Io{Error("reset")});
  Result<Response> passed = std::move(failed).context("request failed");
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error().full(), "request failed: i/o error: reset");
}

}  // namespace
}  // namespace orvexa::framing
