#pragma once
// Ends a transfer's waits on the network the moment the transfer is cancelled. Pause
// points see a cancel only between chunks; a server that stops sending while the
// connection lives would otherwise hold the transfer until a chunk that never comes.

#include "error/error.hpp"
#include "net/transfer_control.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/system_error.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvexa::net {

// Made by a transfer task on its strand and used there only; it hooks itself to the
// control until it is destroyed.
class CancelInterrupt {
 public:
  CancelInterrupt(asio::any_io_executor strand, TransferControl control);
  ~CancelInterrupt();
  CancelInterrupt(const CancelInterrupt&) = delete;
  CancelInterrupt& operator=(const CancelInterrupt&) = delete;

  // Runs `op`; none when a cancel ended it or came before it started. The transport
  // drops what an interrupted operation had not finished (see quic::Stream).
  template <typename T>
  asio::awaitable<std::optional<T>> run(asio::awaitable<T> op) {
    if (state_->fired) {
      interrupted_ = true;
      co_return std::nullopt;
    }
    // A signal per operation: one slot holds one handler, and the lanes of a folder
    // transfer wait side by side.
    Pending pending(*state_);
    auto guarded = shielded(std::move(op));
    auto token = asio::bind_cancellation_slot(pending.signal->slot(), asio::use_awaitable);
    auto spawned = asio::co_spawn(strand_, std::move(guarded), std::move(token));
    std::optional<T> out = co_await std::move(spawned);
    if (state_->fired) {
      interrupted_ = true;
      co_return std::nullopt;
    }
    co_return out;
  }

  // Some operation of the transfer ended because of a cancel: the failure it led to is
  // the cancel, not a fault.
  bool interrupted() const { return interrupted_; }

 private:
  struct State {
    std::vector<std::shared_ptr<asio::cancellation_signal>> waiting;
    bool fired = false;
    void fire();
  };

  // One operation's signal, listed in the state while the operation runs.
  struct Pending {
    explicit Pending(State& s) : state(s) { state.waiting.push_back(signal); }
    ~Pending() { std::erase(state.waiting, signal); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    State& state;
    std::shared_ptr<asio::cancellation_signal> signal = std::make_shared<asio::cancellation_signal>();
  };

  // A cancel that arrives between two steps of `op` makes its next step throw (asio's
  // rule for a cancelled coroutine); that too is an interruption.
  template <typename T>
  static asio::awaitable<std::optional<T>> shielded(asio::awaitable<T> op) {
    try {
      T value = co_await std::move(op);
      std::optional<T> out(std::move(value));
      co_return out;
    } catch (const asio::system_error& e) {
      if (e.code() != asio::error::operation_aborted) throw;
    }
    co_return std::nullopt;
  }

  asio::any_io_executor strand_;
  TransferControl control_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool interrupted_ = false;
};

// The error an interrupted wait leaves behind; the transfer reports Cancelled for it.
Error interrupted_by_cancel();

}  // namespace orvexa::net
