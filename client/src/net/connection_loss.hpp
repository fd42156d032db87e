#pragma once
// A signed-in connection that ends without a sign-out: the window is told why, once, and
// the backend's slots are emptied, so the next sign-in starts afresh and no request goes
// to the dead connection.

#include <asio/awaitable.hpp>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "net/remote_backend.hpp"

namespace orvexa::quic {
struct CloseInfo;
}  // namespace orvexa::quic

namespace orvexa::net {

// What the window is told when the signed-in connection ended as `info` says, such as
// "Connection lost: closed by the server (test server stopping)"; none for a close of our
// own (a sign-out, a new sign-in, the window closing).
std::optional<std::string> lost_connection_text(const quic::CloseInfo& info);

// Settles which of a loss and a sign-out tells the window that the connection ended, so
// the two racing never send two Disconnected: a loss stakes its claim before it takes the
// connection out of its slot, and a sign-out that finds the slot emptied by a claimed loss
// stays quiet.
class LossClaim {
 public:
  void stake() { staked_.store(true); }
  void withdraw() { staked_.store(false); }
  // Whether a loss claimed the connection since the last call.
  bool take() { return staked_.exchange(false); }

 private:
  std::atomic<bool> staked_{false};
};

// What the watch on a signed-in connection holds of the backend.
struct LossWatch {
  TaskContext task;
  ConnectionSlot connection;
  EndpointSlot endpoint;
  WatchSlot watch;
  std::shared_ptr<LossClaim> claim;
};

// Waits until the signed-in `conn` ends. When it was lost, and no sign-out or new sign-in
// took it out of its slot first, empties the slots (closing `endpoint`, aborting the
// folder watch) and sends Disconnected with lost_connection_text.
asio::awaitable<void> watch_for_loss(ConnectionHandle conn, EndpointHandle endpoint, LossWatch watch);

}  // namespace orvexa::net
