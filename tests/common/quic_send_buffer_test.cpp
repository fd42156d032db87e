// The send side of a stream: copied and lent bytes in one order, each lent buffer let go
// exactly when the last of its bytes leaves.

#include "quic/detail/send_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvexa::quic::detail {
namespace {

struct Step {
  enum Kind { Copy, Lend, Ack, Cut, Clear } kind;
  std::size_t n;       // bytes copied, lent, acknowledged or kept
  int buffer;          // Lend: which buffer; its next n bytes are lent
  std::set<int> gone;  // buffers let go once this step is done (all so far)
};

Step copy(std::size_t n, std::set<int> gone = {}) { return {Step::Copy, n, -1, std::move(gone)}; }
Step lend(int buffer, std::size_t n, std::set<int> gone = {}) { return {Step::Lend, n, buffer, std::move(gone)}; }
Step ack(std::size_t n, std::set<int> gone = {}) { return {Step::Ack, n, -1, std::move(gone)}; }
Step cut(std::size_t keep, std::set<int> gone = {}) { return {Step::Cut, keep, -1, std::move(gone)}; }
Step clear(std::set<int> gone) { return {Step::Clear, 0, -1, std::move(gone)}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
};

constexpr std::size_t kBuffer = 100'000;
constexpr std::size_t kBlock = SendBuffer::kBlock;
constexpr std::size_t kMaxVecs = 16;  // more than any case has runs

// The bytes `vecs` describes from `from`, with at most `max` vectors.
std::vector<std::uint8_t> described(const SendBuffer& q, std::size_t from, std::size_t max) {
  std::array<ngtcp2_vec, kMaxVecs> v{};
  std::size_t bytes = 0;
  std::size_t n = q.vecs(from, v.data(), max, &bytes);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_GT(v[i].len, 0u);
    out.insert(out.end(), v[i].base, v[i].base + v[i].len);
  }
  EXPECT_EQ(out.size(), bytes);
  return out;
}

class SendBufferTest : public ::testing::TestWithParam<Case> {};

TEST_P(SendBufferTest, DescribesItsBytesAndLetsEachBufferGoWhenAllOfItLeft) {
  SendBuffer q;
  std::vector<std::uint8_t> model;  // what the buffer should hold, in order
  std::vector<std::weak_ptr<const std::vector<std::uint8_t>>> buffers;
  std::vector<std::size_t> lent;  // bytes of each buffer lent so far
  std::uint8_t next_copied = 0;
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (step.kind) {
      case Step::Copy: {
        std::vector<std::uint8_t> bytes(step.n);
        for (auto& b : bytes) b = next_copied++;
        q.push(bytes.data(), bytes.size());
        model.insert(model.end(), bytes.begin(), bytes.end());
        break;
      }
      case Step::Lend: {
        const auto k = static_cast<std::size_t>(step.buffer);
        std::shared_ptr<const std::vector<std::uint8_t>> buffer;
        if (k == buffers.size()) {
          auto fresh = std::make_shared<std::vector<std::uint8_t>>(kBuffer);
          for (std::size_t j = 0; j < kBuffer; ++j) (*fresh)[j] = static_cast<std::uint8_t>(j * 7 + k * 31 + 1);
          buffer = fresh;
          buffers.push_back(buffer);
          lent.push_back(0);
        } else {
          buffer = buffers[k].lock();
          ASSERT_TRUE(buffer) << "lent again after it was let go";
        }
        const std::uint8_t* p = buffer->data() + lent[k];
        model.insert(model.end(), p, p + step.n);
        lent[k] += step.n;
        q.push_shared(buffer, p, step.n);
        break;
      }
      case Step::Ack:
        q.drop(step.n);
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(step.n));
        break;
      case Step::Cut:
        q.truncate(step.n);
        model.resize(step.n);
        break;
      case Step::Clear:
        q.clear();
        model.clear();
        break;
    }
    ASSERT_EQ(q.size(), model.size());
    EXPECT_EQ(described(q, 0, kMaxVecs), model);
    // From inside a run, and with fewer vectors than runs: a prefix of what follows.
    for (std::size_t from : {model.size() / 3, (model.size() + 1) / 2, model.size()}) {
      auto part = described(q, from, 2);
      ASSERT_LE(from + part.size(), model.size());
      EXPECT_TRUE(std::equal(part.begin(), part.end(), model.begin() + static_cast<std::ptrdiff_t>(from)))
          << "from " << from;
      if (from < model.size()) {
        EXPECT_GT(part.size(), 0u) << "from " << from;
      }
    }
    for (std::size_t k = 0; k < buffers.size(); ++k)
      EXPECT_EQ(buffers[k].expired(), step.gone.count(static_cast<int>(k)) == 1) << "buffer " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PushAndAck, SendBufferTest,
    ::testing::Values(
        Case{"LentBufferGoesWithItsLastByte", {lend(0, 60'000), ack(59'999), ack(1, {0})}},
        Case{"CopiedAndLentInterleaved",
             {copy(70'000), lend(0, 1'000), copy(10), lend(1, 5'000), ack(70'500), ack(500, {0}), ack(10, {0}),
              ack(4'999, {0}), ack(1, {0, 1})}},
        // A write taken in two parts (the send window had room for the first only).
        Case{"BufferLentInTwoParts",
             {lend(0, 40'000), copy(5), lend(0, 60'000), ack(40'000), ack(5), ack(59'999), ack(1, {0})}},
        Case{"AckAcrossSeveralRunsAtOnce",
             {lend(0, 10), lend(1, 10), copy(2 * kBlock + 3), lend(2, 10), ack(20 + 2 * kBlock, {0, 1}),
              ack(13, {0, 1, 2})}},
        Case{"CutLetsGoOfWhatWasNeverSent",
             {copy(100), lend(0, 1'000), copy(kBlock), lend(1, 1'000), cut(600, {1}), ack(599, {1}), ack(1, {0, 1})}},
        Case{"CutKeepsTheBufferItEndsIn", {lend(0, 1'000), lend(1, 1'000), cut(1'500), ack(1'500, {0, 1})}},
        // Copies go on in the block a cut left partly filled.
        Case{"CopyAfterCut", {copy(1'000), cut(400), copy(kBlock), lend(0, 10), ack(400 + kBlock)}},
        Case{"ClearLetsGoOfEverything", {lend(0, 1'000), copy(3 * kBlock), lend(1, 99'000), clear({0, 1})}},
        Case{"EmptiedBufferTakesMore",
             {copy(10), ack(10), lend(0, 10), copy(kBlock + 1), ack(10, {0}), ack(kBlock + 1, {0}), copy(7, {0})}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvexa::quic::detail
