// The watch for a connection whose window stays full of packets nothing will acknowledge
// or probe for: only that state, held for the whole limit, counts as stuck.

#include "quic/detail/stall_watch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvexa::quic::detail {
namespace {

constexpr StallWatch::Time kSecond = 1'000'000'000;
constexpr StallWatch::Time kLimit = 15 * kSecond;
constexpr StallWatch::Time kNoTimer = UINT64_MAX;

struct Look {
  StallWatch::Time at;
  std::uint64_t in_flight;
  std::uint64_t cwnd;
  StallWatch::Time loss_timer;
  bool stuck;
};

struct Case {
  const char* name;
  std::vector<Look> looks;
};

class StallWatchTest : public ::testing::TestWithParam<Case> {};

TEST_P(StallWatchTest, StuckOnlyWhenTheWindowStaysFullWithNoLossTimer) {
  StallWatch watch;
  for (const Look& look : GetParam().looks) {
    ngtcp2_conn_stat st{};
    st.bytes_in_flight = look.in_flight;
    st.cwnd = look.cwnd;
    st.loss_detection_timer = look.loss_timer;
    EXPECT_EQ(watch.stuck(st, look.at, kLimit), look.stuck) << "at " << look.at / kSecond << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, StallWatchTest,
    ::testing::Values(
        Case{"FullWithNoTimerForTheLimit",
             {{10 * kSecond, 4'113, 4'066, kNoTimer, false},
              {20 * kSecond, 4'113, 4'066, kNoTimer, false},
              {25 * kSecond, 4'113, 4'066, kNoTimer, true}}},
        // Loss recovery under way: the window is full but a timer will probe.
        Case{"FullWhileALossTimerRuns",
             {{10 * kSecond, 20'000, 12'000, 11 * kSecond, false},
              {40 * kSecond, 20'000, 12'000, 41 * kSecond, false}}},
        Case{"RoomInTheWindow",
             {{10 * kSecond, 3'000, 12'000, kNoTimer, false}, {40 * kSecond, 3'000, 12'000, kNoTimer, false}}},
        Case{"NothingInFlight", {{10 * kSecond, 0, 0, kNoTimer, false}, {40 * kSecond, 0, 0, kNoTimer, false}}},
        // Any look that is not stuck starts the wait again.
        Case{"ProgressInBetweenStartsAgain",
             {{10 * kSecond, 4'113, 4'066, kNoTimer, false},
              {20 * kSecond, 1'000, 4'066, kNoTimer, false},
              {30 * kSecond, 4'113, 4'066, kNoTimer, false},
              {40 * kSecond, 4'113, 4'066, kNoTimer, false},
              {45 * kSecond, 4'113, 4'066, kNoTimer, true}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvexa::quic::detail
