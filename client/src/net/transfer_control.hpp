#pragma once
// The two flags through which the window steers a running transfer, and the state each
// progress report carries.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace orvexa::net {

// Pause and cancel flags shared by the window's transfer row and the transfer task.
// Copying shares both flags. The flags take plain atomic loads and stores: the window
// thread is the only writer, the task only reads. Beside them the running task may leave
// a wake-up that a cancel calls, so a wait on a silent server ends at once instead of at
// a next chunk that may never come.
class TransferControl {
 public:
  TransferControl()
      : paused_(std::make_shared<std::atomic<bool>>(false)),
        cancelled_(std::make_shared<std::atomic<bool>>(false)),
        wake_(std::make_shared<Wake>()) {}

  // A load and a store, not one read-modify-write: only the window thread calls it.
  void toggle_pause() const { paused_->store(!paused_->load()); }

  // Cancelled is stored before paused is cleared, so a task that leaves its pause wait
  // because paused went false also finds cancelled set.
  // The wake-up left by the task runs after both stores, on the cancelling thread.
  void cancel() const {
    cancelled_->store(true);
    paused_->store(false);
    std::lock_guard lock(wake_->mutex);
    if (wake_->call) wake_->call();
  }

  bool is_paused() const { return paused_->load(); }
  bool is_cancelled() const { return cancelled_->load(); }

  // For the transfer task: `call` runs on every later cancel (it must be quick and must not
  // touch this control), until replaced or cleared with an empty function. Once this
  // returns, a replaced wake-up is never called again.
  void set_wake(std::function<void()> call) const {
    std::lock_guard lock(wake_->mutex);
    wake_->call = std::move(call);
  }

 private:
  struct Wake {
    std::mutex mutex;
    std::function<void()> call;
  };
  std::shared_ptr<std::atomic<bool>> paused_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::shared_ptr<Wake> wake_;
};

// Where a transfer stands; Failed carries the error text.
class TransferState {
 public:
  enum class Kind { Running, Paused, Done, Cancelled, Failed };

  static TransferState running() { return TransferState(Kind::Running, {}); }
  static TransferState paused() { return TransferState(Kind::Paused, {}); }
  static TransferState done() { return TransferState(Kind::Done, {}); }
  static TransferState cancelled() { return TransferState(Kind::Cancelled, {}); }
  static TransferState failed(std::string message) { return TransferState(Kind::Failed, std::move(message)); }

  TransferState() = default;  // Running: the state the window gives a new row

  Kind kind() const { return kind_; }
  // The error text of Failed; empty otherwise.
  const std::string& message() const { return message_; }
  // A final state: nothing follows it for the same transfer.
  bool is_final() const { return kind_ == Kind::Done || kind_ == Kind::Cancelled || kind_ == Kind::Failed; }

  friend bool operator==(const TransferState&, const TransferState&) = default;

 private:
  TransferState(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_ = Kind::Running;
  std::string message_;
};

}  // namespace orvexa::net
