#pragma once
// An ordered byte stream as frames see it: a QUIC stream in the product, an in-memory
// pipe in tests. Each direction is used by one task at a time.

#include "error/error.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvexa::framing {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at least one byte into `buf` (which is not empty). 0 means the peer finished
  // its sending side cleanly; a reset or a lost connection is an Error.
  virtual asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes every byte of `data`, waiting for flow-control credit as needed. Completes once
  // the bytes are in the transport's hands (not necessarily acknowledged by the peer).
  virtual asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) = 0;
};

}  // namespace orvexa::framing
