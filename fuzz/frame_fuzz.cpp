// The frame reader over a stream that delivers the input in pieces. The first byte picks
// the piece size and whether the stream ends cleanly or with an error; the rest is the
// stream. Frames are read until the first failure.
#include "framing/frame.hpp"
#include "protocol/debug.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <cstring>

namespace {

using namespace orvexa;

class InputReader final : public framing::ByteReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size, std::size_t piece, bool reset)
      : data_(data), size_(size), piece_(piece), reset_(reset) {}

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override {
    if (buf.empty()) __builtin_trap();  // the reader must never ask for nothing
    if (pos_ == size_) {
      if (reset_) co_return Error("stream reset");
      co_return std::size_t{0};
    }
    std::size_t n = std::min({buf.size(), size_ - pos_, piece_});
    std::memcpy(buf.data(), data_ + pos_, n);
    pos_ += n;
    co_return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t piece_;
  bool reset_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = (data[0] & 0x7F) + 1;
  const bool reset = (data[0] & 0x80) != 0;
  InputReader reader(data + 1, size - 1, piece, reset);

  asio::io_context io;
  bool done = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          auto r = co_await framing::read_frame<protocol::Response>(reader);
          if (!r) {
            const auto& e = r.error();
            if (e.message().empty() || e.debug_text().empty()) __builtin_trap();
            (void)e.to_error().full();
            break;
          }
          (void)protocol::debug_text(*r);
        }
        done = true;
      },
      asio::detached);
  io.run();
  if (!done) __builtin_trap();  // the input always ends, so the reader must finish
  return 0;
}
