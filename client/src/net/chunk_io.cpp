#include "net/chunk_io.hpp"

#include "protocol/codec.hpp"
#include "protocol/records.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::net {

namespace {
constexpr std::size_t kInitialBodyCapacity = 64 * 1024;
}  // namespace

std::span<std::uint8_t> ChunkBuffer::room(std::size_t n) {
  if (n > capacity_) {
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    if (capacity_ > 0) std::memcpy(bigger.get(), bytes_.get(), capacity_);
    bytes_ = std::move(bigger);
    capacity_ = n;
  }
  return {bytes_.get(), capacity_};
}

asio::awaitable<framing::FrameResult<ChunkView>> read_chunk(framing::ByteReader& reader, ChunkBuffer& buffer) {
  using framing::FrameError;
  framing::FrameResult<std::size_t> announced = co_await framing::read_frame_len(reader);
  if (!announced) co_return std::move(announced).error();
  const std::size_t len = *announced;

  std::size_t size = 0;
  while (size < len) {
    // Grows by doubling up to the announced length, so a lie costs only what was sent.
    if (buffer.capacity() <= size) buffer.room(std::min(len, std::max(kInitialBodyCapacity, size * 2)));
    std::span<std::uint8_t> rest(buffer.data() + size, std::min(len, buffer.capacity()) - size);
    Result<std::size_t> n = co_await reader.read_some(rest);
    if (!n) co_return FrameError(FrameError::Io{std::move(n).error()});
    if (*n == 0) co_return FrameError(FrameError::Io{Error("unexpected end of file")});
    size += *n;
  }

  std::span<const std::uint8_t> body(buffer.data(), len);
  if (len >= 9) {
    std::uint64_t count = 0;
    for (int i = 7; i >= 0; --i) count = (count << 8) | body[static_cast<std::size_t>(i)];
    if (count <= len - 9 && body[8 + count] <= 1) co_return ChunkView{body.subspan(8, count), body[8 + count] == 1};
  }
  // Malformed: let the decoder name the fault, exactly as a full decode would.
  Result<protocol::StreamChunk> decoded = protocol::decode<protocol::StreamChunk>(body);
  if (decoded) co_return ChunkView{body.subspan(8, decoded->data.size()), decoded->eof};
  co_return FrameError(FrameError::Codec{std::move(decoded).error()});
}

}  // namespace orvexa::net
