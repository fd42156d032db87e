#include "error/error.hpp"

#include <gtest/gtest.h>

namespace orvexa {
namespace {

TEST(Error, DisplaysOutermostAndAlternateShowsWholeChain) {
  Error e = Error("permission denied").context("failed to create cert dir /x").context("enrollment failed");
  EXPECT_EQ(fmt::format("{}", e), "enrollment failed");
  EXPECT_EQ(fmt::format("{:#}", e), "enrollment failed: failed to create cert dir /x: permission denied");
  EXPECT_EQ(e.chain().size(), 3u);
}

TEST(Result, ContextWrapsOnlyFailures) {
  Result<int> good = 7;
  Result<int> bad = Error("boom");
  auto good2 = std::move(good).context("outer");
  auto bad2 = std::move(bad).context("outer");
  ASSERT_TRUE(good2.ok());
  EXPECT_EQ(*good2, 7);
  ASSERT_FALSE(bad2.ok());
  EXPECT_EQ(bad2.error().full(), "outer: boom");
}

}  // namespace
}  // namespace orvexa
