#pragma once
// Internal to the QUIC module: the 64 KiB blocks a stream's buffers are made of, and the
// emptied ones a buffer keeps for reuse. A stream that moves a file would otherwise
// allocate, fault in and free every block it passes through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvexa::quic::detail {

class BlockPool {
 public:
  static constexpr std::size_t kBlock = 65'536;
  static constexpr std::size_t kSpareBlocks = 16;
  using Block = std::unique_ptr<std::uint8_t[]>;

  // A kept block, or a new one (not zero-filled: bytes are copied in before any is read).
  Block take() {
    if (spare_.empty()) return std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
    Block block = std::move(spare_.back());
    spare_.pop_back();
    return block;
  }
  // Keeps an emptied block, up to kSpareBlocks of them.
  void keep(Block block) {
    if (block && spare_.size() < kSpareBlocks) spare_.push_back(std::move(block));
  }

 private:
  std::vector<Block> spare_;
};

}  // namespace orvexa::quic::detail
