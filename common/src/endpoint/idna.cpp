#include "endpoint/idna.hpp"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace orvexa::endpoint::detail {
namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// UTS #46 maps these to U+002E FULL STOP, so they separate labels too.
std::size_t dot_length_at(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  auto rest = s.substr(i);
  // U+3002 IDEOGRAPHIC FULL STOP, U+FF0E FULLWIDTH FULL STOP, U+FF61 HALFWIDTH IDEOGRAPHIC FULL STOP
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
      rest.starts_with("\xEF\xBD\xA1"))
    return 3;
  return 0;
}

std::optional<std::string> label_to_ascii(std::string_view label) {
  // Plain ASCII labels only need lower-casing: UTS #46 maps A-Z and leaves the rest of
  // ASCII valid when STD3 rules are off. This also keeps libidn2's IDNA2008 hyphen and
  // length rules, which the URL Standard does not apply, away from them.
  if (is_ascii(label) && !starts_with_ace_prefix(label)) {
    std::string out(label);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  std::string input(label);
  char* output = nullptr;
  // No A-label round trip: UTS #46 validates a decoded A-label by its own rules only.
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                          reinterpret_cast<uint8_t**>(&output),
                          IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT | IDN2_NO_ALABEL_ROUNDTRIP);
  std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // Label by label, so that libidn2's limits on the whole name (255 bytes) do not apply.
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= domain.size();) {
    std::size_t dot = i < domain.size() ? dot_length_at(domain, i) : 0;
    if (i == domain.size() || dot > 0) {
      auto label = label_to_ascii(domain.substr(start, i - start));
      if (!label) return std::nullopt;
      out += *label;
      if (i == domain.size()) break;
      out += '.';
      i += dot;
      start = i;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace orvexa::endpoint::detail
