#pragma once
// Small pieces the upload and download tasks share: running two operations at once and the
// texts of local failures.

#include "error/error.hpp"
#include "local_fs/local_fs.hpp"
#include "net/runtime.hpp"

#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/thread_pool.hpp>

#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace orvexa::net::detail {

template <typename T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> op) {
  T value = co_await std::move(op);
  std::optional<T> out(std::move(value));
  co_return out;
}

// Runs both operations at once and waits for both, so file I/O and the network overlap.
template <typename A, typename B>
asio::awaitable<std::pair<A, B>> both(asio::awaitable<A> a, asio::awaitable<B> b) {
  using namespace asio::experimental::awaitable_operators;
  auto first = as_optional(std::move(a));
  auto second = as_optional(std::move(b));
  auto joined = std::move(first) && std::move(second);
  auto [ra, rb] = co_await std::move(joined);
  std::pair<A, B> out(std::move(*ra), std::move(*rb));
  co_return out;
}

// The system's error text alone, as the transfer failure tables show it.
inline Error system_error(std::error_code ec) { return local_fs::io_error(ec); }

}  // namespace orvexa::net::detail
