#pragma once
// Records on an ordered byte stream: each record is one frame, a 4-byte big-endian body
// length followed by the record's encoding.
//
//   auto reply = co_await framing::read_frame<protocol::Response>(reader);
//   if (!reply) return Result<...>(std::move(reply).error()).context("listing failed");
//
// A failure leaves the stream where it stopped; callers abandon the stream. Neither call
// flushes, finishes or closes the stream.

#include "error/error.hpp"
#include "framing/byte_stream.hpp"
#include "protocol/codec.hpp"

#include <asio/awaitable.hpp>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace orvexa::framing {

// The largest frame body accepted or sent (exactly this many bytes is allowed).
inline constexpr std::size_t MAX_FRAME_LEN = 67'108'864;

// A failed frame read or write.
class FrameError {
 public:
  struct Io {  // the stream's own failure
    Error error;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Codec {  // the record could not be encoded or decoded
    Error error;
    friend bool operator==(const Codec&, const Codec&) = default;
  };
  struct FrameTooLarge {
    std::size_t len = 0;
    friend bool operator==(const FrameTooLarge&, const FrameTooLarge&) = default;
  };
  struct UnexpectedEof {  // the stream ended cleanly before a frame's length was read
    friend bool operator==(const UnexpectedEof&, const UnexpectedEof&) = default;
  };
  using Variant = std::variant<Io, Codec, FrameTooLarge, UnexpectedEof>;

  FrameError(Io v) : value(std::move(v)) {}  // implicit by design
  FrameError(Codec v) : value(std::move(v)) {}
  FrameError(FrameTooLarge v) : value(v) {}
  FrameError(UnexpectedEof v) : value(v) {}

  Variant value;

  template <typename T>
  bool is() const noexcept { return std::holds_alternative<T>(value); }

  // "i/o error: {}", "serialization error: {}", "frame too large: {} bytes (max 67108864)",
  // "unexpected eof".
  std::string message() const;
  // The inner error of Io and Codec; none for the others.
  const Error* cause() const noexcept;
  // Io("..."), Codec("..."), FrameTooLarge(70000000), UnexpectedEof
  std::string debug_text() const;
  // The display text over the rest of the cause's chain: "{:#}" says each cause once
  // ("i/o error: connection lost: idle time-out (...)"), the outermost inside the display text.
  Error to_error() const;
  operator Error() const { return to_error(); }  // implicit by design

  friend bool operator==(const FrameError&, const FrameError&) = default;
};

// A record or the FrameError that stopped it. Converts to Result<T> (through
// FrameError::to_error) for callers that only add context and pass the failure on.
template <typename T>
class [[nodiscard]] FrameResult {
 public:
  FrameResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // implicit by design
  FrameResult(FrameError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const FrameError& error() const& { return std::get<1>(state_); }
  FrameError&& error() && { return std::get<1>(std::move(state_)); }

  operator Result<T>() && {
    if (ok()) return std::move(*this).value();
    return error().to_error();
  }
  operator Result<T>() const& {
    if (ok()) return value();
    return error().to_error();
  }
  Result<T> context(std::string outer) && { return Result<T>(std::move(*this)).context(std::move(outer)); }

 private:
  std::variant<T, FrameError> state_;
};

using FrameStatus = FrameResult<Unit>;

// One whole frame (length prefix and body) in a single allocation.
struct FrameBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
  std::span<const std::uint8_t> body() const { return bytes().subspan(4); }
};

// A frame body as read, before decoding.
struct FrameBody {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

// Encodes a record as one frame: Codec when a path is not UTF-8, FrameTooLarge when the
// body exceeds MAX_FRAME_LEN.
template <protocol::WireRecord T>
FrameResult<FrameBytes> encode_frame(const T& record);

// Reads one frame body. UnexpectedEof when the stream ends cleanly before the 4 length
// bytes are in; FrameTooLarge (before reading or allocating more) for a length above
// MAX_FRAME_LEN; Io for any other failure, a stream that ends inside the body included.
// The body buffer grows as bytes arrive, so an announced length costs nothing until sent.
asio::awaitable<FrameResult<FrameBody>> read_frame_body(ByteReader& reader);

// Reads only the 4 length bytes that open a frame, failing as read_frame_body does before
// the body (UnexpectedEof, FrameTooLarge, Io); for callers that read the body into a buffer
// of their own.
asio::awaitable<FrameResult<std::size_t>> read_frame_len(ByteReader& reader);

// Reads one frame and decodes one record of type T from it (Codec on a decoding failure;
// bytes after the record are ignored).
template <protocol::WireRecord T>
asio::awaitable<FrameResult<T>> read_frame(ByteReader& reader) {
  FrameResult<FrameBody> body = co_await read_frame_body(reader);
  if (!body) co_return std::move(body).error();
  Result<T> record = protocol::decode<T>(body->bytes());
  if (!record) co_return FrameError(FrameError::Codec{std::move(record).error()});
  co_return std::move(record).value();
}

// Writes bytes already framed by encode_frame (Io on failure).
asio::awaitable<FrameStatus> write_frame_bytes(ByteWriter& writer, const FrameBytes& frame);
// The same for whole frames in a buffer that `owner` keeps alive, which the writer may hold
// a share of instead of copying the frame (ByteWriter::write_shared).
asio::awaitable<FrameStatus> write_frame_shared(ByteWriter& writer, std::shared_ptr<const void> owner,
                                                std::span<const std::uint8_t> frame);

// Encodes one record and writes it as one frame with a single write; nothing is written
// when encoding fails or the body is too large.
template <protocol::WireRecord T>
asio::awaitable<FrameStatus> write_frame(ByteWriter& writer, const T& record) {
  FrameResult<FrameBytes> frame = encode_frame(record);
  if (!frame) co_return std::move(frame).error();
  co_return co_await write_frame_bytes(writer, *frame);
}

}  // namespace orvexa::framing

// "{}" the display text, "{:#}" the display text and the causes below it, "{:?}" the debug text.
template <>
struct fmt::formatter<orvexa::framing::FrameError> {
  char mode = 0;
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && (*it == '#' || *it == '?')) mode = *it++;
    if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format for FrameError");
    return it;
  }
  template <typename FormatContext>
  auto format(const orvexa::framing::FrameError& e, FormatContext& ctx) const {
    std::string text = mode == '#' ? e.to_error().full() : mode == '?' ? e.debug_text() : e.message();
    return fmt::format_to(ctx.out(), "{}", text);
  }
};
