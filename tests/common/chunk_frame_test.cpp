// Chunk frames from a pool: a buffer is filled again only once nobody holds it.

#include "framing/chunk_frame.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orvexa::framing {
namespace {

TEST(ChunkFramePool, ABufferComesBackOnlyWhenItsLastHolderLetsGo) {
  auto pool = std::make_unique<ChunkFramePool>(16);
  ChunkFrame first = pool->take();
  const std::uint8_t* first_data = first.data().data();
  std::shared_ptr<const void> lent = first.share();  // as a stream holds a frame it sends
  first = pool->take();
  EXPECT_NE(first.data().data(), first_data) << "a buffer still lent was handed out again";
  ChunkFrame other = pool->take();
  EXPECT_NE(other.data().data(), first_data);

  lent.reset();
  ChunkFrame again = pool->take();
  EXPECT_EQ(again.data().data(), first_data) << "a buffer nobody holds was not reused";

  // A stream may let go after the pool is gone.
  lent = again.share();
  again = ChunkFrame(16);
  pool.reset();
  lent.reset();
}

}  // namespace
}  // namespace orvexa::framing
