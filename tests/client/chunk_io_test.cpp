// File-stream chunks built and read in place must be exactly what the shared frame code
// writes and reads, failures included.

#include "framing/frame.hpp"
#include "framing/memory_pipe.hpp"
#include "net/chunk_io.hpp"
#include "net/transfers.hpp"
#include "poll_run.hpp"
#include "protocol/codec.hpp"
#include "protocol/debug.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvexa::net {
namespace {

using Bytes = std::vector<std::uint8_t>;
using protocol::StreamChunk;

using test_support::run;

// Produces the reference bytes with the shared encoder. The result is not checked, so this is for
// chunks that encode.
Bytes frame_of(const StreamChunk& chunk) {
  auto frame = framing::encode_frame(chunk);
  return Bytes(frame->bytes().begin(), frame->bytes().end());
}

// `a` is taken by value, so the caller's bytes stay as they were.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What each reader makes of the same bytes: the chunks read, then the failure text.
struct Reading {
  std::vector<StreamChunk> chunks;
  // The full error text, so a reader that fails at the same point with different wording still
  // counts as different.
  std::string failure;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// The whole input is written and the stream finished before reading starts. The loop leaves only
// through a failure, so running out of input also ends up as a failure text, even after good
// chunks.
Reading read_with_shared_code(const Bytes& bytes, std::size_t max_read) {
  auto [reader, writer] = framing::make_memory_pipe();
  reader->set_max_read(max_read);
  (void)run(writer->write_all(bytes));
  writer->finish();
  Reading out;
  for (;;) {
    auto got = run(framing::read_frame<StreamChunk>(*reader)).value();
    if (!got) {
      out.failure = got.error().to_error().full();
      return out;
    }
    out.chunks.push_back(*got);
  }
}

Reading read_in_place(const Bytes& bytes, std::size_t max_read) {
  auto [reader, writer] = framing::make_memory_pipe();
  reader->set_max_read(max_read);
  (void)run(writer->write_all(bytes));
  writer->finish();
  Reading out;
  ChunkBuffer buffer;  // one buffer for every chunk, as a download uses it
  for (;;) {
    auto got = run(read_chunk(*reader, buffer)).value();
    if (!got) {
      out.failure = got.error().to_error().full();
      return out;
    }
    // The bytes are copied out because the next read_chunk reuses the buffer they lie in.
    out.chunks.push_back(StreamChunk{Bytes(got->data.begin(), got->data.end()), got->eof});
  }
}

// The shared reader supplies the expected result, so no error texts are spelled out here. In the
// table, the length 04 00 00 01 is 67,108,865, one more than 64 MiB.
TEST(ChunkIo, ReadsWhatTheSharedFrameReaderReadsFailuresIncluded) {
  const Bytes big(700'000, 0x5a);
  const Bytes small{1, 2, 3};
  const Bytes two = concat(frame_of({big, false}), frame_of({small, true}));
  Bytes bad_bool = frame_of({small, true});
  // The end flag is the last byte of the frame, and 2 is neither false nor true.
  bad_bool.back() = 2;
  Bytes count_too_big = frame_of({small, true});
  // Byte 4 is the first after the four-byte length prefix, where the data count starts. With 200
  // there, the count claims more than the three data bytes present.
  count_too_big[4] = 200;
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"a large chunk then a small one in the same buffer", two},
      {"an empty chunk with eof", frame_of({{}, true})},
      {"nothing at all", {}},
      {"a cut length", {0, 0}},
      {"a length above the limit", {0x04, 0x00, 0x00, 0x01}},
      {"a body cut short", Bytes(two.begin(), two.begin() + 1000)},
      {"a body too short for a chunk", {0, 0, 0, 3, 1, 2, 3}},
      {"a data count beyond the body", count_too_big},
      {"an eof byte that is no bool", bad_bool},
  };
  for (const auto& c : cases) {
    // With a limit of 3, the four-byte length prefix cannot arrive in one read, so the readers
    // have to join partial reads.
    for (std::size_t max_read : {std::size_t{0}, std::size_t{3}}) {
      SCOPED_TRACE(c.name);
      Reading shared = read_with_shared_code(c.bytes, max_read);
      EXPECT_EQ(read_in_place(c.bytes, max_read), shared) << shared.failure;
    }
  }
}

TEST(ChunkIo, FramesBuiltInPlaceMatchTheEncoder) {
  // One frame serves all six combinations, so anything left over from an earlier seal would show
  // up as a mismatch.
  ChunkFrame frame(protocol::TRANSFER_CHUNK_SIZE);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, protocol::TRANSFER_CHUNK_SIZE}) {
    for (bool eof : {false, true}) {
      // The cast wraps at 256: index 36 holds 252 and index 37 holds 3. Neighbouring bytes differ,
      // so shifted data would be noticed.
      for (std::size_t i = 0; i < n; ++i) frame.data()[i] = static_cast<std::uint8_t>(i * 7);
      auto built = frame.seal(n, eof);
      StreamChunk chunk{Bytes(frame.data().begin(), frame.data().begin() + static_cast<std::ptrdiff_t>(n)), eof};
      EXPECT_EQ(Bytes(built.begin(), built.end()), frame_of(chunk)) << n << " " << eof;
    }
  }
}

}  // namespace
}  // namespace orvexa::net
