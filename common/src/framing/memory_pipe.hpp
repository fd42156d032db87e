#pragma once
// An in-memory byte stream for tests: whatever the writer writes, the reader reads, in
// order, from any thread. The writer can end the stream cleanly or with an error after the
// bytes it wrote, and either side can be made to fail.
//
//   auto [reader, writer] = framing::make_memory_pipe();
//   co_await framing::write_frame(*writer, chunk);
//   writer->finish();
//   auto back = co_await framing::read_frame<protocol::StreamChunk>(*reader);

#include "error/error.hpp"
#include "framing/byte_stream.hpp"

#include <cstddef>
#include <memory>
#include <optional>

namespace orvexa::framing {

namespace detail {
struct MemoryPipeState;
}

class MemoryPipeReader final : public ByteReader {
 public:
  explicit MemoryPipeReader(std::shared_ptr<detail::MemoryPipeState> state);

  // Waits for bytes; 0 once the writer finished and every byte was read.
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override;

  // The next reads fail with `error` at once, bytes still buffered or not.
  void fail_reads(Error error);
  // Hands out at most `n` bytes per read_some (0: no limit), to exercise partial reads.
  void set_max_read(std::size_t n);
  // Bytes written but not read yet.
  std::size_t buffered() const;
  // Total bytes handed out by read_some so far.
  std::size_t consumed() const;

 private:
  std::shared_ptr<detail::MemoryPipeState> state_;
};

class MemoryPipeWriter final : public ByteWriter {
 public:
  explicit MemoryPipeWriter(std::shared_ptr<detail::MemoryPipeState> state);
  // Dropping the writer ends the stream cleanly, as finish() does.
  ~MemoryPipeWriter() override;

  asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) override;

  // Ends the stream cleanly: the reader gets the buffered bytes, then 0.
  void finish();
  // Ends the stream with an error: the reader gets the buffered bytes, then `error`.
  void reset(Error error);
  // The next writes fail with `error` and write nothing.
  void fail_writes(Error error);
  // Total bytes accepted by write_all so far.
  std::size_t written() const;

 private:
  std::shared_ptr<detail::MemoryPipeState> state_;
};

struct MemoryPipe {
  std::shared_ptr<MemoryPipeReader> reader;
  std::shared_ptr<MemoryPipeWriter> writer;
};

MemoryPipe make_memory_pipe();

// Both directions of one stream, as a client and a server see it.
struct MemoryStreamEnd {
  std::shared_ptr<MemoryPipeReader> reader;
  std::shared_ptr<MemoryPipeWriter> writer;
};
struct MemoryDuplex {
  MemoryStreamEnd client;
  MemoryStreamEnd server;
};
MemoryDuplex make_memory_duplex();

}  // namespace orvexa::framing
