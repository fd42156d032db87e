#pragma once
// Shared body of the record decoding targets: whatever decodes must encode back to
// exactly the bytes it was decoded from (the encoding has one form per value), and must
// survive its debug text.

#include "protocol/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace orvexa::fuzz {

template <typename T, typename Visit>
int check_record(const std::uint8_t* data, std::size_t size, Visit&& visit) {
  auto decoded = protocol::decode<T>(std::span<const std::uint8_t>(data, size));
  if (!decoded.ok()) {
    if (decoded.error().message().empty()) __builtin_trap();
    return 0;
  }
  visit(*decoded);
  auto again = protocol::encode(*decoded);
  if (!again.ok()) __builtin_trap();  // decoded paths are UTF-8, so they always encode
  const auto& bytes = *again;
  if (bytes.size() > size || std::memcmp(bytes.data(), data, bytes.size()) != 0) __builtin_trap();
  auto len = protocol::encoded_len(*decoded);
  if (!len.ok() || *len != bytes.size()) __builtin_trap();
  return 0;
}

}  // namespace orvexa::fuzz
