#pragma once
// Runs a coroutine as far as it can go without waiting, for tests of code over in-memory
// streams.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <optional>
#include <utility>

namespace orvexa::test_support {

// The coroutine's result; nullopt means it is still suspended (waiting for bytes that never
// come). Never blocks.
template <typename T>
std::optional<T> run(asio::awaitable<T> task) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); }, asio::detached);
  io.poll();
  return out;
}

}  // namespace orvexa::test_support
