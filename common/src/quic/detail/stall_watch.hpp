#pragma once
// Internal to the QUIC module: whether a connection can no longer send anything its peer
// would acknowledge.
//
// A connection whose packets in flight fill its congestion window while no loss timer runs
// sends nothing that asks for an acknowledgement again: neither the flow-control credit the
// peer waits for nor a keep-alive, while the peer's keep-alives keep the idle time-out from
// ever ending it. Left alone, a transfer waits for good. ngtcp2 0.12 got there in two ways,
// both mended by our patch of it (third_party/patches/ngtcp2); the watch stays so that any
// other way there ends the connection with a reason. That state is a full window with no
// loss timer, lasting longer than any recovery would.

#include <ngtcp2/ngtcp2.h>

#include <cstdint>

namespace orvexa::quic::detail {

class StallWatch {
 public:
  using Time = std::uint64_t;  // nanoseconds, on the clock of ngtcp2_tstamp

  // Looks at the connection's statistics at `now`: true once its window has stayed full
  // with no loss timer for `limit`.
  bool stuck(const ngtcp2_conn_stat& st, Time now, Time limit) {
    const bool full_without_timer =
        st.bytes_in_flight > 0 && st.bytes_in_flight >= st.cwnd && st.loss_detection_timer == UINT64_MAX;
    if (!full_without_timer) {
      since_ = kNotFull;
      return false;
    }
    if (since_ == kNotFull) since_ = now;
    return now - since_ >= limit;
  }

 private:
  static constexpr Time kNotFull = UINT64_MAX;
  Time since_ = kNotFull;  // since when the window has been full with no loss timer
};

}  // namespace orvexa::quic::detail
