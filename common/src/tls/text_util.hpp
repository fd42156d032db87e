#pragma once
// Lossy UTF-8 decoding of the tls module: unlike protocol::utf8::to_lossy, each byte of
// an invalid sequence becomes its own U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace orvexa::tls {

// Code points of `text`; each byte of an invalid sequence becomes U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view text);
// `text` with invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

}  // namespace orvexa::tls
