#pragma once
// A UDP socket on loopback, and a relay between one client and a server that can fall
// silent both ways: a path that died without a word.

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace orvexa::test_support {

// A non-blocking UDP socket bound to a free loopback port, with large buffers.
inline asio::ip::udp::socket loopback_socket(asio::io_context& io, bool v6 = false) {
  using asio::ip::udp;
  udp::socket s(io, v6 ? udp::v6() : udp::v4());
  asio::error_code ec;
  s.set_option(asio::socket_base::receive_buffer_size(8 << 20), ec);
  s.set_option(asio::socket_base::send_buffer_size(8 << 20), ec);
  s.bind(udp::endpoint(asio::ip::make_address(v6 ? "::1" : "127.0.0.1"), 0));
  s.non_blocking(true);
  return s;
}

// Forwards datagrams between one client (the latest sender) and a server; while silent it
// drops everything. Notes the largest datagram each way.
class Relay {
 public:
  using udp = asio::ip::udp;

  Relay(asio::io_context& io, udp::endpoint server)
      : strand_(asio::make_strand(io)), front_(loopback_socket(io)), back_(loopback_socket(io)), server_(server) {
    asio::co_spawn(strand_, pump_front(), asio::detached);
    asio::co_spawn(strand_, pump_back(), asio::detached);
  }
  ~Relay() {
    asio::post(strand_, [this] {
      asio::error_code ec;
      front_.close(ec);
      back_.close(ec);
    });
    while (running_ > 0) std::this_thread::yield();
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  udp::endpoint endpoint() const { return front_.local_endpoint(); }
  void go_silent() { silent_ = true; }
  void speak_again() { silent_ = false; }
  std::size_t largest_to_server() const { return largest_to_server_; }
  std::size_t largest_to_client() const { return largest_to_client_; }

 private:
  asio::awaitable<void> pump_front() {
    std::vector<std::uint8_t> buf(65'536);
    for (;;) {
      udp::endpoint from;
      asio::error_code ec;
      std::size_t n =
          co_await front_.async_receive_from(asio::buffer(buf), from, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      client_ = from;
      largest_to_server_ = std::max<std::size_t>(largest_to_server_, n);
      if (!silent_) back_.send_to(asio::buffer(buf.data(), n), server_, 0, ec);
    }
    --running_;
  }
  asio::awaitable<void> pump_back() {
    std::vector<std::uint8_t> buf(65'536);
    for (;;) {
      udp::endpoint from;
      asio::error_code ec;
      std::size_t n =
          co_await back_.async_receive_from(asio::buffer(buf), from, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      largest_to_client_ = std::max<std::size_t>(largest_to_client_, n);
      if (!silent_ && client_) front_.send_to(asio::buffer(buf.data(), n), *client_, 0, ec);
    }
    --running_;
  }

  asio::strand<asio::io_context::executor_type> strand_;
  udp::socket front_, back_;
  udp::endpoint server_;
  std::optional<udp::endpoint> client_;
  std::atomic<bool> silent_{false};
  std::atomic<std::size_t> largest_to_server_{0}, largest_to_client_{0};
  std::atomic<int> running_{2};  // the two pumps
};

}  // namespace orvexa::test_support
