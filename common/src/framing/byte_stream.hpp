#pragma once
// An ordered byte stream as frames see it: a QUIC stream in the product, an in-memory
// pipe in tests. Each direction is used by one task at a time.

#include "error/error.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // As write_all, for `data` inside a buffer that `owner` keeps alive: a writer may hold a
  // share of `owner` instead of a copy of the bytes, until the peer has them. Shared
  // ownership, not a callback, so the buffer outlives whichever side lets go last. This
  // one copies, holding `owner` until the copy is made.
  virtual asio::awaitable<Status> write_shared([[maybe_unused]] std::shared_ptr<const void> owner,
                                               std::span<const std::uint8_t> data) {
    Status written = co_await write_all(data);
    co_return written;
  }
};

}  // namespace orvexa::framing
