#pragma once
// What uploads and downloads share: the pause point, the progress rule and the fixed order
// of the final events of a transfer.

#include "error/error.hpp"
#include "net/remote_backend.hpp"
#include "net/transfer_control.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace orvexa::net {

using namespace std::chrono_literals;

// Sleep between two checks of a paused transfer.
inline constexpr std::chrono::milliseconds PAUSE_POLL_INTERVAL = 120ms;
// Least time between two Running reports of one transfer, except at the end of a file.
inline constexpr std::chrono::milliseconds PROGRESS_MIN_INTERVAL = 50ms;
// Divisor floor of the rate, in seconds.
inline constexpr double RATE_MIN_ELAPSED_SECS = 0.001;

// The time source of a transfer; tests substitute one that needs no real waiting.
class TransferClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~TransferClock() = default;
  virtual time_point now() const = 0;
  // Sleeps on the awaiting task's executor.
  virtual asio::awaitable<void> sleep(std::chrono::nanoseconds duration) = 0;

  // The steady clock and the runtime's timers.
  static std::shared_ptr<TransferClock> system();
};

// A pause point. While `paused` is set: reports Paused (rate 0.0, the given counters)
// every PAUSE_POLL_INTERVAL. Returns whether the transfer is cancelled; a cancel seen
// while paused ends the wait without another Paused report.
asio::awaitable<bool> wait_if_paused(TransferControl control, EventSender events, RepaintSlot repaint,
                                     std::uint64_t id, std::uint64_t done, std::uint64_t total,
                                     std::shared_ptr<TransferClock> clock = TransferClock::system());

enum class TransferDirection { Upload, Download };

// What a transfer moves: one file, or a folder with everything below it.
enum class TransferScope { SingleFile, Folder };

// Where a handled chunk stands in its file.
enum class ChunkPlace { Inside, EndOfFile };

// Final counters of a transfer that ended without an error.
struct TransferCounts {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The reporting side of one transfer task: pause points, Running reports at most every
// 50 ms (and at the end of every file), Cancelled, and the final events. Every final
// report goes through it, so a transfer reports exactly one of Done, Cancelled or Failed.
class TransferReporter {
 public:
  // `label` names the transfer in the failure log line: the local path of an upload, the
  // remote path of a download, as displayed.
  TransferReporter(std::uint64_t id, TransferDirection direction, std::string label, TransferControl control,
                   TaskContext ctx, std::shared_ptr<TransferClock> clock = TransferClock::system());

  std::uint64_t id() const { return id_; }
  const TransferControl& control() const { return control_; }

  // A pause point (see wait_if_paused); true means stop now and call report_cancelled.
  asio::awaitable<bool> pause_point(std::uint64_t done, std::uint64_t total);

  // Data is about to move: the start and the last-report instants become now.
  void start_clock();

  // A chunk was handled and its bytes added to `done`: reports Running when 50 ms have
  // passed since the last report or the chunk ended the current file.
  void chunk_handled(std::uint64_t done, std::uint64_t total, ChunkPlace place);

  // The cancel was seen at a pause point: reports Cancelled with the counters there.
  void report_cancelled(std::uint64_t done, std::uint64_t total);
  // The cancel ended a wait on the network: reports Cancelled with the counters of the
  // last pause point or handled chunk.
  void report_cancelled() { report_cancelled(last_done_, last_total_); }

  // Sends the final events of the transfer's outcome, in their fixed order:
  //  - failure: a warning log line, Failed with the error chain (0, 0), then Error
  //    "Upload failed: ..." / "Download failed: ...";
  //  - any outcome after report_cancelled: nothing more;
  //  - any other success: Done with the final counters, then RemoteOpDone (upload,
  //    refresh) or LocalOpDone (download) with `success_message`. This includes a cancel
  //    that came after the last pause point: the work did complete, so the row must not
  //    stay Running and the user learns that the file is there.
  // Only the first call has an effect.
  void finish(const Result<TransferCounts>& outcome, const std::string& success_message);

 private:
  void progress(TransferState state, std::uint64_t done, std::uint64_t total, double rate);

  std::uint64_t id_;
  TransferDirection direction_;
  std::string label_;
  TransferControl control_;
  TaskContext ctx_;
  std::shared_ptr<TransferClock> clock_;
  TransferClock::time_point started_{};
  TransferClock::time_point last_report_{};
  std::uint64_t last_done_ = 0;
  std::uint64_t last_total_ = 0;
  bool cancel_reported_ = false;
  bool finished_ = false;
};

}  // namespace orvexa::net
