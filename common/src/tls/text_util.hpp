#pragma once
// Small UTF-8 helpers of the tls module. Unlike protocol::utf8::to_lossy, the lossy
// decoding here makes each byte of an invalid sequence its own U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace orvexa::tls {

// Code points of `text`; each byte of an invalid sequence becomes U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view text);
// `text` with invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);
// `text` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace orvexa::tls
