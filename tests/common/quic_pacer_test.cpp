// The pacer of a connection's bursts: bursts add up at the pacing rate however short each
// one is, and a sender woken late catches up by one burst only.

#include "quic/detail/pacer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvexa::quic::detail {
namespace {

constexpr double kRate = 0.5;          // bytes per nanosecond: 500 MB/s
constexpr std::size_t kBurst = 60'000;  // the largest burst: 120 µs at that rate
constexpr Pacer::Time kStart = 1'000'000'000;
constexpr Pacer::Time kRoundTrip = 40'000'000;

struct Step {
  Pacer::Time at;       // when the burst leaves
  std::size_t bytes;
  Pacer::Time ready;    // when the next may go, afterwards
};

struct Case {
  const char* name;
  double rate;
  std::vector<Step> steps;
};

class PacerTest : public ::testing::TestWithParam<Case> {};

TEST_P(PacerTest, HoldsEachBurstUntilItsTurn) {
  Pacer pacer;
  for (const Step& step : GetParam().steps) {
    pacer.sent(step.bytes, GetParam().rate, kBurst, step.at, kRoundTrip);
    EXPECT_EQ(pacer.ready_at(), step.ready) << "after the burst at " << step.at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, PacerTest,
    ::testing::Values(
        // Each burst is far shorter than a millisecond; they still leave 120 µs apart.
        Case{"BurstsSentOnTimeFollowTheRate", kRate,
             {{kStart, kBurst, kStart}, {kStart, kBurst, kStart + 120'000},
              {kStart + 120'000, kBurst, kStart + 240'000}, {kStart + 240'000, kBurst, kStart + 360'000}}},
        // Small bursts written at once add up to the time their bytes take.
        Case{"SmallBurstsAddUp", kRate,
             {{kStart, 30'000, kStart - 60'000}, {kStart, 30'000, kStart}, {kStart, 30'000, kStart + 60'000},
              {kStart, 30'000, kStart + 120'000}}},
        // After a pause the sender may send one burst ahead of the rate, not its whole window.
        Case{"LateSenderCatchesUpByOneBurst", kRate,
             {{kStart, kBurst, kStart}, {kStart, kBurst, kStart + 120'000},
              {kStart + 10'000'000, kBurst, kStart + 10'000'000}, {kStart + 10'000'000, kBurst, kStart + 10'120'000}}},
        // A slower rate spaces the same bursts further apart.
        Case{"SlowerRateLongerGaps", kRate / 4,
             {{kStart, kBurst, kStart}, {kStart, kBurst, kStart + 480'000}}},
        // A rate of a few bytes a second holds the next burst for a round trip, not for hours.
        Case{"NoWaitLongerThanARoundTrip", 1e-9,
             {{kStart, 100, kStart}, {kStart, 100, kStart + kRoundTrip},
              {kStart + kRoundTrip, 100, kStart + 2 * kRoundTrip}}},
        // Before the controller has a rate nothing is held back.
        Case{"NoRateNoPacing", 0.0, {{kStart, kBurst, 0}, {kStart, kBurst, 0}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvexa::quic::detail
