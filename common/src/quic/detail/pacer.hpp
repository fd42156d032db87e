#pragma once
// Internal to the QUIC module: when a connection's next burst of packets may go.
//
// ngtcp2 holds back only a burst that would leave more than a millisecond early, and it
// measures from the last burst rather than from where the schedule stands: bursts shorter
// than a millisecond at the pacing rate are never held back, so a fast sender writes its
// whole congestion window at once. On a long link that floods the bottleneck's queue and
// much of the excess is lost. This keeps the schedule itself, a token bucket one burst
// deep: bursts leave at the congestion controller's pacing rate, and a sender woken late
// catches up by one burst, no more.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace orvexa::quic::detail {

class Pacer {
 public:
  using Time = std::uint64_t;  // nanoseconds, on the clock of ngtcp2_tstamp

  // When the next burst may go; at or before now means at once.
  Time ready_at() const { return next_; }

  // A burst of `bytes` left at `now`; `rate` is the controller's pacing rate in bytes per
  // nanosecond (0: none, not paced), `burst` its largest burst in bytes and `longest` the
  // longest the next burst may wait: a round trip, since a rate slower than that is the
  // congestion window's to keep, and a rate gone wrong must not stall the connection.
  void sent(std::size_t bytes, double rate, std::size_t burst, Time now, Time longest) {
    if (rate <= 0 || bytes == 0) return;
    const Time catch_up = at_most(static_cast<double>(burst) / rate, longest);
    const Time from = now > catch_up ? std::max(next_, now - catch_up) : next_;
    next_ = std::min(from + at_most(static_cast<double>(bytes) / rate, longest), now + longest);
  }

 private:
  static Time at_most(double ns, Time cap) { return ns >= static_cast<double>(cap) ? cap : static_cast<Time>(ns); }

  Time next_ = 0;
};

}  // namespace orvexa::quic::detail
