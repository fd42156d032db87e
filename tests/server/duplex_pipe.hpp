#pragma once
// Both directions of a stream in memory, for driving the stream handlers without a
// network. Single-threaded: everything runs on one io_context.

#include "framing/byte_stream.hpp"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <memory>

namespace orvexa::test_server::testing {

class PipeEnd;

// One direction: bytes written at one end come out at the other.
class Channel {
 public:
  explicit Channel(asio::any_io_executor ex) : wake_(ex) { wake_.expires_at(asio::steady_timer::time_point::max()); }

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) {
    while (bytes_.empty() && !finished_ && !reset_) {
      std::error_code ec;
      co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (!bytes_.empty()) {
      std::size_t n = std::min(buf.size(), bytes_.size());
      std::copy_n(bytes_.begin(), n, buf.begin());
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
      co_return n;
    }
    if (reset_) co_return Error("stream reset by peer");
    co_return std::size_t{0};
  }
  asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) {
    if (finished_ || reset_) co_return Error("stream closed");
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    wake_.cancel();
    co_return ok_status();
  }
  void finish() {
    finished_ = true;
    wake_.cancel();
  }
  void reset() {
    reset_ = true;
    bytes_.clear();
    wake_.cancel();
  }
  bool finished() const { return finished_; }

 private:
  std::deque<std::uint8_t> bytes_;
  bool finished_ = false;
  bool reset_ = false;
  asio::steady_timer wake_;
};

// One end of a stream: reads one channel, writes the other.
class PipeEnd final : public framing::ByteReader, public framing::ByteWriter {
 public:
  PipeEnd(std::shared_ptr<Channel> in, std::shared_ptr<Channel> out) : in_(std::move(in)), out_(std::move(out)) {}
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override { return in_->read_some(buf); }
  asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) override { return out_->write_all(data); }
  // Ends this end's sending side.
  void finish() { out_->finish(); }
  // Abandons this end's sending side; the other end's reads fail.
  void reset() { out_->reset(); }

 private:
  std::shared_ptr<Channel> in_;
  std::shared_ptr<Channel> out_;
};

struct DuplexPipe {
  explicit DuplexPipe(asio::any_io_executor ex)
      : up(std::make_shared<Channel>(ex)), down(std::make_shared<Channel>(ex)), client(down, up), server(up, down) {}
  std::shared_ptr<Channel> up;    // client to server
  std::shared_ptr<Channel> down;  // server to client
  PipeEnd client;
  PipeEnd server;
};

}  // namespace orvexa::test_server::testing
