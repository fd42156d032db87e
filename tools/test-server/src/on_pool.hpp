#pragma once
// Blocking work of the server off its I/O threads: `job` runs on a pool, and the coroutine
// that awaits it goes on where it was.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <type_traits>
#include <utility>

namespace orvexa::test_server {

// Runs `job` on `pool`, or inline when there is none. (Through an optional, as co_spawn
// wants a result it can make empty.)
template <typename F, typename R = std::invoke_result_t<F&>>
asio::awaitable<R> on_pool(asio::thread_pool* pool, F job) {
  auto run = [job = std::move(job)]() mutable -> asio::awaitable<std::optional<R>> {
    std::optional<R> out(job());
    co_return out;
  };
  if (!pool) {
    auto inline_run = run();
    std::optional<R> done = co_await std::move(inline_run);
    co_return std::move(*done);
  }
  auto spawned = asio::co_spawn(*pool, std::move(run), asio::use_awaitable);
  std::optional<R> done = co_await std::move(spawned);
  co_return std::move(*done);
}

}  // namespace orvexa::test_server
