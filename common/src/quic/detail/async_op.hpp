#pragma once
// Internal to the QUIC module: how an awaitable operation of a handle reaches the endpoint's
// strand, parks there until the transport can complete it, and comes back to its caller.

#include "error/error.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvexa::quic::detail {

using Strand = asio::strand<asio::any_io_executor>;

// A move-only function (std::function needs copyable targets; completion handlers are not).
template <typename Sig>
class UniqueFn;
template <typename R, typename... A>
class UniqueFn<R(A...)> {
  struct Base {
    virtual ~Base() = default;
    virtual R call(A... a) = 0;
  };
  template <typename F>
  struct Impl final : Base {
    F f;
    explicit Impl(F&& fn) : f(std::move(fn)) {}
    R call(A... a) override { return f(std::forward<A>(a)...); }
  };
  std::unique_ptr<Base> p_;

 public:
  UniqueFn() = default;
  template <typename F>
  UniqueFn(F f) : p_(std::make_unique<Impl<F>>(std::move(f))) {}  // implicit like std::function
  explicit operator bool() const { return static_cast<bool>(p_); }
  R operator()(A... a) { return p_->call(std::forward<A>(a)...); }
};

// One parked asynchronous operation. Completing it posts the result to the waiter's own
// executor, so no user code ever runs on the strand or inside an ngtcp2 callback.
template <typename T>
struct Op {
  UniqueFn<void(Result<T>)> fn;
  // Run on the strand when the op is cancelled, before it fails with "operation
  // cancelled": the owner may complete it differently (a read keeps bytes it already
  // holds) or clean up after it.
  std::function<void()> on_cancel;
  bool done() const { return !fn; }
  void complete(Result<T> r) {
    if (!fn) return;
    auto f = std::move(fn);
    fn = {};
    f(std::move(r));
  }
};
template <typename T>
using OpPtr = std::shared_ptr<Op<T>>;

template <typename T>
bool pending(const OpPtr<T>& op) {
  return op && !op->done();
}

// Runs start(op) on `strand`. `start` completes the op at once or parks it somewhere that
// completes it later. A cancellation completes a still-parked op with an error.
template <typename T, typename Start>
struct Initiation {
  Strand strand;
  Start start;

  template <typename Handler>
  void operator()(Handler handler) {
    auto op = std::make_shared<Op<T>>();
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    op->fn = [h = std::move(handler), work = std::move(work)](Result<T> r) mutable {
      auto ex = work.get_executor();
      asio::post(ex, [h = std::move(h), r = std::move(r), work = std::move(work)]() mutable {
        std::move(h)(std::move(r));
      });
    };
    if (slot.is_connected()) {
      slot.assign([strand = strand, w = std::weak_ptr<Op<T>>(op)](asio::cancellation_type) {
        asio::post(strand, [w] {
          auto o = w.lock();
          if (!o || o->done()) return;
          auto hook = std::move(o->on_cancel);
          o->on_cancel = nullptr;
          if (hook) hook();
          o->complete(Error("operation cancelled"));
        });
      });
    }
    asio::dispatch(strand, [op, start = std::move(start)]() mutable { start(op); });
  }
};

// Not a coroutine on purpose: g++ 12 destroys some temporaries of co_await expressions
// twice, so callers keep their lambdas in named variables and the awaitable comes straight
// from async_initiate.
template <typename T, typename Start>
asio::awaitable<Result<T>> on_strand(const Strand& strand, Start&& start) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<T>)>(
      Initiation<T, std::decay_t<Start>>{strand, std::forward<Start>(start)}, asio::use_awaitable);
}

}  // namespace orvexa::quic::detail
