#pragma once
// The byte encoding of records: positional, little-endian, no field names, no padding.
//   u32/u64/i64   fixed width, little-endian
//   bool          one byte, 0 or 1
//   text, path    u64 byte length, then UTF-8 bytes
//   bytes         u64 count, then the bytes
//   optional      tag byte 0 (absent) or 1 (then the value)
//   list          u64 count, then the elements
//   sum types     u32 variant index, then the variant's fields
//
// Encoding sizes the output exactly first, so a record costs one allocation; it fails only
// when a path is not valid UTF-8. Decoding never trusts a declared length or count for an
// allocation beyond what the input holds, and ignores bytes after the record.

#include "error/error.hpp"
#include "protocol/records.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvexa::protocol {

// The records that travel alone in a frame.
template <typename T>
concept WireRecord = std::same_as<T, Request> || std::same_as<T, Response> || std::same_as<T, StreamChunk> ||
                     std::same_as<T, WatchEvent>;

inline constexpr std::string_view INVALID_PATH_MESSAGE = "path contains invalid UTF-8 characters";

// Exact encoded length of a record, or the invalid-path error.
template <WireRecord T>
Result<std::size_t> encoded_len(const T& record);

// Writes the encoding into `out`, which holds exactly encoded_len(record) bytes.
// Only call it after encoded_len succeeded.
template <WireRecord T>
void encode_into(const T& record, std::span<std::uint8_t> out);

template <WireRecord T>
Result<std::vector<std::uint8_t>> encode(const T& record);

// Decodes one record from the start of `bytes`; bytes after it are ignored.
template <WireRecord T>
Result<T> decode(std::span<const std::uint8_t> bytes);

}  // namespace orvexa::protocol
