#pragma once
// One request, one reply, on a bidirectional stream opened for that request alone; and
// the rules by which every operation turns the outcome of an exchange into event text.

#include "error/error.hpp"
#include "net/remote_backend.hpp"
#include "protocol/records.hpp"

#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <optional>

#include <string>
#include <string_view>

namespace orvexa::quic {
class Stream;
}  // namespace orvexa::quic

namespace orvexa::net {

// Opens a stream, writes `request` as one frame, finishes the send side and reads one
// frame as the reply. A failed step ends the exchange with that step's own error,
// unchanged: the connection's error, a frame error, or the closed-stream error. No
// time-out of its own; replies are matched to requests by stream, never by order. The
// request's password, if it has one, and its encoded frame are overwritten once sent.
asio::awaitable<Result<protocol::Response>> send_rpc(ConnectionHandle conn, protocol::Request request);

// Overwrites the password a request carries, if any. Also for a request that was moved
// from: a short text is copied by a move, and its bytes stay behind.
void wipe_request_secrets(protocol::Request& request) noexcept;

// Wipes a request's password when it goes out of scope, on every way out of the scope.
class SecretsWipedOnExit {
 public:
  explicit SecretsWipedOnExit(protocol::Request& request) : request_(request) {}
  ~SecretsWipedOnExit() { wipe_request_secrets(request_); }
  SecretsWipedOnExit(const SecretsWipedOnExit&) = delete;
  SecretsWipedOnExit& operator=(const SecretsWipedOnExit&) = delete;

 private:
  protocol::Request& request_;
};

// Ends the sending side of `stream` and reads one reply frame. A finish that fails because
// the peer stopped reading early does not fail an exchange whose reply arrived whole; the
// finish's error stands only when no reply came.
asio::awaitable<Result<protocol::Response>> finish_and_read_reply(quic::Stream& stream);

// Runs `op` under a time limit that bounds it whole; none when the limit expired first (the
// operation is then cancelled and abandoned, its stream released).
template <typename T>
asio::awaitable<std::optional<T>> with_timeout(asio::awaitable<T> op, std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto expiry = timer.async_wait(asio::use_awaitable);
  auto raced = co_await (std::move(op) || std::move(expiry));
  if (raced.index() == 0) co_return std::move(std::get<0>(raced));
  co_return std::nullopt;
}

// Fixed prefixes of the texts for a reply an operation does not expect; the reply's debug
// text follows.
namespace unexpected {
inline constexpr std::string_view RESPONSE = "unexpected response: ";
inline constexpr std::string_view LOGIN = "unexpected login response: ";
inline constexpr std::string_view ENROLLMENT = "unexpected enrollment response: ";
inline constexpr std::string_view CHMOD = "unexpected chmod response: ";
inline constexpr std::string_view PROPERTIES = "unexpected properties response: ";
inline constexpr std::string_view CHECKSUM = "unexpected checksum response: ";
inline constexpr std::string_view CREATE_DIR = "unexpected CreateDir response: ";
inline constexpr std::string_view WRITE = "unexpected write response: ";
inline constexpr std::string_view WRITE_COMPLETION = "unexpected write completion: ";
inline constexpr std::string_view LISTING = "unexpected listing response: ";
inline constexpr std::string_view STREAM_META = "unexpected stream meta: ";
inline constexpr std::string_view COMPLETION = "unexpected completion response: ";
}  // namespace unexpected

// "unexpected ...: " followed by the reply's debug text.
std::string unexpected_text(std::string_view prefix, const protocol::Response& reply);

// The user's text for an outcome that is not the expected reply, by the rules in order:
//  1. a failed exchange: the error chain, outermost first, joined by ": ";
//  2. Response::Error: its message alone (the code changes nothing);
//  4. any other reply: `unexpected_prefix` and the reply's debug text.
// (Rule 3, the expected reply, is the operation's own success path.)
std::string outcome_text(const Result<protocol::Response>& outcome, std::string_view unexpected_prefix);

// The reply when it is the `Expected` variant; otherwise an Error whose one message is the
// text of outcome_text. For operations that accept exactly one reply.
template <typename Expected>
Result<Expected> expect_reply(Result<protocol::Response> outcome, std::string_view unexpected_prefix) {
  if (outcome.ok()) {
    if (auto* reply = outcome.value().template get_if<Expected>()) return std::move(*reply);
  }
  return Error(outcome_text(outcome, unexpected_prefix));
}

}  // namespace orvexa::net
