/*
 * Turns possibly damaged UTF-8 into code points and back, so bad input is repaired instead of
 * refused.
 */
#include "tls/text_util.hpp"

#include "protocol/utf8.hpp"

namespace orvexa::tls {

std::vector<char32_t> decode_utf8_lossy(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    if (protocol::utf8::valid_width_at(text, i) == 0) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      // decode_at moves `i` past the sequence; the other branch has to step by itself.
      out.push_back(protocol::utf8::decode_at(text, i));
    }
  }
  return out;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  // A first estimate: U+FFFD takes three bytes, so repaired text can outgrow it.
  out.reserve(text.size());
  for (char32_t c : decode_utf8_lossy(text)) protocol::utf8::append_code_point(out, c);
  return out;
}

std::string_view trim_unicode_space(std::string_view text) { return protocol::utf8::trim_white_space(text); }

}  // namespace orvexa::tls
