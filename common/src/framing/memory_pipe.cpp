/*
 * Implements an in-memory byte stream whose reader and writer share one mutex-guarded state.
 * read_some checks that state in a loop and suspends when there is nothing to report, leaving a
 * callback in the state. Calls that add bytes, end the stream or fail reads change the state under
 * the lock, take that callback out, and run it after unlocking. The reader then checks again from
 * the top, so a wake-up is a hint and not a promise of data.
 */
#include "framing/memory_pipe.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace orvexa::framing {
namespace detail {

struct MemoryPipeState {
  mutable std::mutex mu;
  std::vector<std::uint8_t> bytes;  // unread bytes start at `head`
  std::size_t head = 0;
  bool finished = false;
  std::optional<Error> end_error;    // after the buffered bytes
  std::optional<Error> read_error;   // at once
  std::optional<Error> write_error;  // for the writer
  std::size_t max_read = 0;
  std::size_t consumed = 0;
  std::size_t written = 0;
  // There is one slot, so at most one read may be suspended at a time; a second would replace the
  // first one's callback.
  std::function<void()> wake_reader;  // the suspended reader, if any

  std::size_t unread() const { return bytes.size() - head; }
  // True when read_some can return without waiting. `write_error` is left out because it concerns
  // the writer alone.
  bool readable() const { return read_error || unread() > 0 || finished || end_error; }

  // Caller holds `mu`; returns the handler to run once the lock is released.
  std::function<void()> take_waiter() { return std::exchange(wake_reader, nullptr); }
};

}  // namespace detail

namespace {

void wake(std::function<void()> waiter) {
  if (waiter) waiter();
}

// Suspends the calling coroutine until the pipe is readable. The readiness check and the
// registration happen under one lock, so a write cannot slip between them unnoticed.
// The initiation is a named object holding a plain pointer: GCC 12 may destroy a temporary
// of a co_await expression twice, which a captured shared_ptr does not survive.
asio::awaitable<void> wait_readable(detail::MemoryPipeState* state) {
  auto initiation = [state](auto handler) {
    // std::function needs a copyable callable, but the use_awaitable handler can only be moved,
    // hence the shared_ptr around it.
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    auto resume = [shared] {
      auto ex = asio::get_associated_executor(*shared);
      // Posting resumes the reader on its own executor, not inside the write or finish call that
      // woke it.
      asio::post(ex, std::move(*shared));
    };
    std::unique_lock lock(state->mu);
    // read_some released the lock before this runs, so bytes or an ending may have arrived since;
    // storing the callback then could wait for a wake that has already passed.
    if (state->readable()) {
      lock.unlock();
      resume();
      return;
    }
    state->wake_reader = std::move(resume);
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation, asio::use_awaitable);
}

}  // namespace

MemoryPipeReader::MemoryPipeReader(std::shared_ptr<detail::MemoryPipeState> state) : state_(std::move(state)) {}

// The order of the checks sets the priority: a read error, then buffered bytes, then the error
// ending, then the clean end. The lock's scope closes before the co_await, since a suspended
// coroutine would otherwise keep the writer out and might unlock the mutex on another thread.
asio::awaitable<Result<std::size_t>> MemoryPipeReader::read_some(std::span<std::uint8_t> buf) {
  for (;;) {
    {
      std::lock_guard lock(state_->mu);
      if (state_->read_error) co_return *state_->read_error;
      if (state_->unread() > 0) {
        // With 6 unread bytes, a 10-byte `buf` and max_read 4, this call returns 4 and the next
        // one 2. An empty `buf` also gives 0, so 0 signals the end just for a non-empty one.
        std::size_t n = std::min(buf.size(), state_->unread());
        if (state_->max_read) n = std::min(n, state_->max_read);
        std::memcpy(buf.data(), state_->bytes.data() + state_->head, n);
        state_->head += n;
        if (state_->head == state_->bytes.size()) {
          state_->bytes.clear();
          state_->head = 0;
        }
        state_->consumed += n;
        co_return n;
      }
      if (state_->end_error) co_return *state_->end_error;
      if (state_->finished) co_return std::size_t{0};
    }
    co_await wait_readable(state_.get());  // state_ outlives the wait
  }
}

void MemoryPipeReader::fail_reads(Error error) {
  std::function<void()> waiter;
  {
    std::lock_guard lock(state_->mu);
    state_->read_error = std::move(error);
    waiter = state_->take_waiter();
  }
  wake(std::move(waiter));
}

void MemoryPipeReader::set_max_read(std::size_t n) {
  std::lock_guard lock(state_->mu);
  state_->max_read = n;
}

std::size_t MemoryPipeReader::buffered() const {
  std::lock_guard lock(state_->mu);
  return state_->unread();
}

std::size_t MemoryPipeReader::consumed() const {
  std::lock_guard lock(state_->mu);
  return state_->consumed;
}

MemoryPipeWriter::MemoryPipeWriter(std::shared_ptr<detail::MemoryPipeState> state) : state_(std::move(state)) {}

// After reset this changes nothing, so the reader still gets the error.
MemoryPipeWriter::~MemoryPipeWriter() { finish(); }

// Completes without suspending, as the buffer has no size limit. Empty `data` still wakes the
// reader, which finds nothing and waits again.
asio::awaitable<Status> MemoryPipeWriter::write_all(std::span<const std::uint8_t> data) {
  std::function<void()> waiter;
  {
    std::lock_guard lock(state_->mu);
    if (state_->write_error) co_return *state_->write_error;
    if (state_->finished || state_->end_error) co_return Error("write after the stream was finished");
    // Drops the read prefix once it is about half the buffer, so the bytes moved stay in
    // proportion to those dropped: with 10 bytes, head 4 stays and head 5 moves the last 5 to the
    // front.
    if (state_->head > 0 && state_->head >= state_->bytes.size() / 2) {
      state_->bytes.erase(state_->bytes.begin(), state_->bytes.begin() + static_cast<std::ptrdiff_t>(state_->head));
      state_->head = 0;
    }
    state_->bytes.insert(state_->bytes.end(), data.begin(), data.end());
    state_->written += data.size();
    waiter = state_->take_waiter();
  }
  wake(std::move(waiter));
  co_return ok_status();
}

void MemoryPipeWriter::finish() {
  std::function<void()> waiter;
  {
    std::lock_guard lock(state_->mu);
    if (state_->end_error) return;
    state_->finished = true;
    waiter = state_->take_waiter();
  }
  wake(std::move(waiter));
}

// The first ending stands: reset after finish has no effect, nor has finish after reset.
void MemoryPipeWriter::reset(Error error) {
  std::function<void()> waiter;
  {
    std::lock_guard lock(state_->mu);
    if (state_->finished || state_->end_error) return;
    state_->end_error = std::move(error);
    waiter = state_->take_waiter();
  }
  wake(std::move(waiter));
}

// No reader is woken, because reads do not look at `write_error`.
void MemoryPipeWriter::fail_writes(Error error) {
  std::lock_guard lock(state_->mu);
  state_->write_error = std::move(error);
}

std::size_t MemoryPipeWriter::written() const {
  std::lock_guard lock(state_->mu);
  return state_->written;
}

MemoryPipe make_memory_pipe() {
  auto state = std::make_shared<detail::MemoryPipeState>();
  return {std::make_shared<MemoryPipeReader>(state), std::make_shared<MemoryPipeWriter>(state)};
}

MemoryDuplex make_memory_duplex() {
  MemoryPipe up = make_memory_pipe();    // client -> server
  MemoryPipe down = make_memory_pipe();  // server -> client
  // The pipes are crossed: what the client writes into `up` the server reads from it, and `down`
  // carries the replies.
  return {{down.reader, up.writer}, {up.reader, down.writer}};
}

}  // namespace orvexa::framing
