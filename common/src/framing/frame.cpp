#include "framing/frame.hpp"

#include "protocol/debug.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::framing {

std::string FrameError::message() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Io>) {
          return "i/o error: " + v.error.message();
        } else if constexpr (std::is_same_v<T, Codec>) {
          return "serialization error: " + v.error.message();
        } else if constexpr (std::is_same_v<T, FrameTooLarge>) {
          return fmt::format("frame too large: {} bytes (max {})", v.len, MAX_FRAME_LEN);
        } else {
          return "unexpected eof";
        }
      },
      value);
}

const Error* FrameError::cause() const noexcept {
  if (auto* io = std::get_if<Io>(&value)) return &io->error;
  if (auto* codec = std::get_if<Codec>(&value)) return &codec->error;
  return nullptr;
}

std::string FrameError::debug_text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Io>) {
          return "Io(" + protocol::debug_quoted(v.error.full()) + ")";
        } else if constexpr (std::is_same_v<T, Codec>) {
          return "Codec(" + protocol::debug_quoted(v.error.full()) + ")";
        } else if constexpr (std::is_same_v<T, FrameTooLarge>) {
          return fmt::format("FrameTooLarge({})", v.len);
        } else {
          return "UnexpectedEof";
        }
      },
      value);
}

Error FrameError::to_error() const {
  const Error* inner = cause();
  if (!inner) return Error(message());
  // The display text already says the cause's outermost message.
  return inner->reworded(message());
}

template <protocol::WireRecord T>
FrameResult<FrameBytes> encode_frame(const T& record) {
  Result<std::size_t> len = protocol::encoded_len(record);
  if (!len) return FrameError(FrameError::Codec{std::move(len).error()});
  if (*len > MAX_FRAME_LEN) return FrameError(FrameError::FrameTooLarge{*len});
  FrameBytes frame;
  frame.size = 4 + *len;
  frame.data = std::make_unique_for_overwrite<std::uint8_t[]>(frame.size);
  const auto n = static_cast<std::uint32_t>(*len);
  frame.data[0] = static_cast<std::uint8_t>(n >> 24);
  frame.data[1] = static_cast<std::uint8_t>(n >> 16);
  frame.data[2] = static_cast<std::uint8_t>(n >> 8);
  frame.data[3] = static_cast<std::uint8_t>(n);
  protocol::encode_into(record, std::span<std::uint8_t>(frame.data.get() + 4, *len));
  return frame;
}

template FrameResult<FrameBytes> encode_frame<protocol::Request>(const protocol::Request&);
template FrameResult<FrameBytes> encode_frame<protocol::Response>(const protocol::Response&);
template FrameResult<FrameBytes> encode_frame<protocol::StreamChunk>(const protocol::StreamChunk&);
template FrameResult<FrameBytes> encode_frame<protocol::WatchEvent>(const protocol::WatchEvent&);

asio::awaitable<FrameResult<std::size_t>> read_frame_len(ByteReader& reader) {
  std::uint8_t header[4];
  std::size_t got = 0;
  while (got < 4) {
    Result<std::size_t> n = co_await reader.read_some(std::span<std::uint8_t>(header + got, 4 - got));
    if (!n) co_return FrameError(FrameError::Io{std::move(n).error()});
    if (*n == 0) co_return FrameError(FrameError::UnexpectedEof{});
    got += *n;
  }
  const std::size_t len = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                          (std::size_t{header[2]} << 8) | std::size_t{header[3]};
  if (len > MAX_FRAME_LEN) co_return FrameError(FrameError::FrameTooLarge{len});
  co_return len;
}

namespace {
// The body buffer starts at this size (or the announced length, if smaller) and doubles
// as bytes arrive, never beyond the announced length.
constexpr std::size_t kInitialBodyCapacity = 64 * 1024;
}  // namespace

asio::awaitable<FrameResult<FrameBody>> read_frame_body(ByteReader& reader) {
  FrameResult<std::size_t> announced = co_await read_frame_len(reader);
  if (!announced) co_return std::move(announced).error();
  const std::size_t len = *announced;

  FrameBody body;
  std::size_t capacity = std::min(len, kInitialBodyCapacity);
  body.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  while (body.size < len) {
    if (body.size == capacity) {
      std::size_t grown = std::min(len, capacity * 2);
      auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
      std::memcpy(bigger.get(), body.data.get(), body.size);
      body.data = std::move(bigger);
      capacity = grown;
    }
    Result<std::size_t> n =
        co_await reader.read_some(std::span<std::uint8_t>(body.data.get() + body.size, capacity - body.size));
    if (!n) co_return FrameError(FrameError::Io{std::move(n).error()});
    if (*n == 0) co_return FrameError(FrameError::Io{Error("unexpected end of file")});
    body.size += *n;
  }
  co_return body;
}

asio::awaitable<FrameStatus> write_frame_bytes(ByteWriter& writer, const FrameBytes& frame) {
  Status written = co_await writer.write_all(frame.bytes());
  if (!written) co_return FrameError(FrameError::Io{std::move(written).error()});
  co_return Unit{};
}

asio::awaitable<FrameStatus> write_frame_shared(ByteWriter& writer, std::shared_ptr<const void> owner,
                                                std::span<const std::uint8_t> frame) {
  Status written = co_await writer.write_shared(std::move(owner), frame);
  if (!written) co_return FrameError(FrameError::Io{std::move(written).error()});
  co_return Unit{};
}

}  // namespace orvexa::framing
