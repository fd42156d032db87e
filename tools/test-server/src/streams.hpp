#pragma once
// The requests whose stream goes on after the reply: file reads, file writes and folder
// watches. Each returns when its part of the conversation is over; a failure of the
// stream itself ends it early (the caller then drops the stream). The request is held by
// reference and must outlive the returned awaitable.

#include "context.hpp"
#include "framing/byte_stream.hpp"
#include "protocol/records.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvexa::test_server {

// Bytes of file data one chunk carries.
inline constexpr std::size_t kStreamChunkSize = protocol::TRANSFER_CHUNK_SIZE;

// How a misbehaving server bends a file read (tests only).
struct ReadFault {
  std::optional<std::uint64_t> cut_after;  // stop after that many bytes, without an eof chunk
  std::optional<std::uint64_t> announced;  // the size StreamMeta gives in place of the file's
};

// StreamMeta, then the file from `offset` (at most `limit` bytes) in chunks, the last with
// eof.
asio::awaitable<Status> serve_stream_read(ServerContext& ctx, const protocol::Request::StreamRead& request,
                                          framing::ByteWriter& out, ReadFault fault = {});

// WriteReady, then chunks from the client into the file until one has eof, then
// WriteComplete with the bytes written (or `final_reply` in its place).
asio::awaitable<Status> serve_stream_write(ServerContext& ctx, const protocol::Request::StreamWrite& request,
                                           framing::ByteReader& in, framing::ByteWriter& out,
                                           std::optional<protocol::Response> final_reply = std::nullopt);

// WatchStarted, then one WatchEvent per change in the folder, until the client finishes or
// resets its side; the kernel watch is released before this returns.
asio::awaitable<Status> serve_watch(ServerContext& ctx, const protocol::Request::WatchDir& request,
                                    framing::ByteReader& in, framing::ByteWriter& out);

}  // namespace orvexa::test_server
