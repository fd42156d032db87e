#pragma once
// One stream's two ends in memory, each end both a reader and a writer as a QUIC stream is,
// for driving the stream handlers without a network.

#include "framing/memory_pipe.hpp"

#include <memory>

namespace orvexa::test_server::testing {

class PipeEnd final : public framing::ByteReader, public framing::ByteWriter {
 public:
  explicit PipeEnd(framing::MemoryStreamEnd end) : end_(std::move(end)) {}
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override {
    return end_.reader->read_some(buf);
  }
  asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) override { return end_.writer->write_all(data); }
  // Ends this end's sending side.
  void finish() { end_.writer->finish(); }
  // Abandons this end's sending side; the other end's reads fail.
  void reset() { end_.writer->reset(Error("stream reset by peer")); }

 private:
  framing::MemoryStreamEnd end_;
};

struct DuplexPipe {
  explicit DuplexPipe(framing::MemoryDuplex d = framing::make_memory_duplex())
      : client(std::move(d.client)), server(std::move(d.server)) {}
  PipeEnd client;
  PipeEnd server;
};

}  // namespace orvexa::test_server::testing
