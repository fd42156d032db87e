#include "endpoint/idna.hpp"

#include "text/utf8.hpp"

#include <idn2.h>

#include <algorithm>
#include <cstdint>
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

// RFC 3492 decoding of the part after "xn--". Ours, because libidn2's decoder refuses
// basic code points outside letters, digits and hyphen, which its own encoder produces
// when STD3 rules are off.
std::optional<std::string> punycode_decode(std::string_view in) {
  constexpr std::uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
  auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTmin) * kTmax) / 2) {
      delta /= kBase - kTmin;
      k += kBase;
    }
    return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
  };

  std::u32string out;
  std::size_t delim = in.rfind('-');
  std::size_t pos = 0;
  if (delim != std::string_view::npos) {
    for (char c : in.substr(0, delim)) out += static_cast<unsigned char>(c);
    pos = delim + 1;
  }
  std::uint32_t n = 0x80, i = 0, bias = 72;
  constexpr std::uint32_t kMax = 0xFFFFFFFF;
  while (pos < in.size()) {
    std::uint32_t old_i = i, w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= in.size()) return std::nullopt;
      char c = in[pos++];
      std::uint32_t digit;
      if (c >= 'a' && c <= 'z') {
        digit = static_cast<std::uint32_t>(c - 'a');
      } else if (c >= 'A' && c <= 'Z') {
        digit = static_cast<std::uint32_t>(c - 'A');
      } else if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0') + 26;
      } else {
        return std::nullopt;
      }
      if (digit > (kMax - i) / w) return std::nullopt;
      i += digit * w;
      std::uint32_t t = k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMax - n) return std::nullopt;
    n += i / points;
    i %= points;
    if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  std::string utf8;
  for (char32_t cp : out) text::append_code_point(utf8, cp);
  return utf8;
}

// UTS #46 mapping and validation of a label that is not plain ASCII, through libidn2.
std::optional<std::string> lookup_label(std::string label) {
  // libidn2 reads C strings. U+0000 is valid without STD3 rules, like U+0001, and the
  // caller refuses either in the result, so the stand-in keeps the outcome.
  std::replace(label.begin(), label.end(), '\0', '\x01');
  char* output = nullptr;
  // No A-label round trip inside libidn2: A-labels are checked below, by UTS #46 rules.
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(label.c_str()),
                          reinterpret_cast<uint8_t**>(&output),
                          IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT | IDN2_NO_ALABEL_ROUNDTRIP);
  std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

std::optional<std::string> label_to_ascii(std::string_view label) {
  // Plain ASCII labels only need lower-casing: UTS #46 maps A-Z and leaves the rest of
  // ASCII valid when STD3 rules are off. This also keeps libidn2's IDNA2008 hyphen and
  // length rules, which the URL Standard does not apply, away from them.
  if (is_ascii(label)) {
    std::string lowered(label);
    for (char& c : lowered) c = ascii_lower(c);
    if (!starts_with_ace_prefix(lowered)) return lowered;
    // An A-label is valid when it decodes to a non-ASCII label that is itself valid as
    // it stands, that is, which processing leaves unchanged and encodes back to it.
    auto decoded = punycode_decode(std::string_view(lowered).substr(4));
    if (!decoded || is_ascii(*decoded)) return std::nullopt;
    auto encoded = lookup_label(*decoded);
    if (!encoded || *encoded != lowered) return std::nullopt;
    return lowered;
  }
  auto encoded = lookup_label(std::string(label));
  if (!encoded) return std::nullopt;
  // Mapping may itself produce A-labels that libidn2 did not check ("xn--" typed in
  // fullwidth letters, say), and may produce dots; every resulting label that is an
  // A-label goes through the check above. An encoded U-label passes it unchanged.
  std::string_view rest = *encoded;
  while (true) {
    std::size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    if (starts_with_ace_prefix(part) && !label_to_ascii(part)) return std::nullopt;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return encoded;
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
