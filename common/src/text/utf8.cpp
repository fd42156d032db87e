/*
 * UTF-8 is checked, repaired and converted here, with check_one as the single judge of what is
 * well formed. validate stops at its first error, while to_lossy and decode_lossy_at use the
 * error's length to skip the bad bytes and go on, so they replace the same stretches. decode_at
 * does the bit work without checks and relies on its caller having validated the sequence. The
 * functions keep no shared state; position arguments carry the progress of a scan.
 */
#include "text/utf8.hpp"

#include <fmt/format.h>

namespace orvexa::text {

std::string Utf8Error::text() const {
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

namespace {
// Checks the sequence starting at `start`; returns its length, or the error.
// The second byte's range depends on the first (no overlongs, no surrogates, nothing
// above U+10FFFF), as the standard's table of well-formed sequences says.
std::optional<Utf8Error> check_one(std::string_view s, std::size_t start, std::size_t& len) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t first = at(start);
  int width = char_width(first);
  if (width == 1) {
    len = 1;
    return std::nullopt;
  }
  // Width 0 covers stray continuation bytes and bytes that can never lead, so exactly one byte is
  // bad.
  if (width == 0) return Utf8Error{start, 1};
  // Running out of input is reported without a length, which tells a truncated sequence apart from
  // a wrong one.
  if (start + 1 >= s.size()) return Utf8Error{start, std::nullopt};
  std::uint8_t second = at(start + 1);
  bool second_ok = false;
  switch (width) {
    case 2: second_ok = is_continuation(second); break;
    case 3:
      // E0 needs A0 or higher, since lower values would encode something that fits in two bytes;
      // ED stops at 9F because A0 and up would give surrogates.
      second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                  (first >= 0xE1 && first <= 0xEC && is_continuation(second)) ||
                  (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                  (first >= 0xEE && is_continuation(second));
      break;
    case 4:
      // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
      second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                  (first >= 0xF1 && first <= 0xF3 && is_continuation(second)) ||
                  (first == 0xF4 && second >= 0x80 && second <= 0x8F);
      break;
  }
  // Only the first byte is rejected, so the second is examined afresh as a possible start: ED A0
  // 80 becomes three U+FFFD in to_lossy.
  if (!second_ok) return Utf8Error{start, 1};
  for (int i = 2; i < width; ++i) {
    if (start + i >= s.size()) return Utf8Error{start, std::nullopt};
    // The i bytes before the wrong one form the bad stretch. In E2 82 41 the error length is 2, so
    // 'A' survives as a character of its own.
    if (!is_continuation(at(start + i))) return Utf8Error{start, static_cast<std::size_t>(i)};
  }
  len = static_cast<std::size_t>(width);
  return std::nullopt;
}
}  // namespace

std::optional<Utf8Error> validate(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // ASCII runs are the common case: skip them eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      __builtin_memcpy(&word, text.data() + i, 8);
      // A set top bit in any of the eight bytes means non-ASCII. The mask is the same for each
      // byte, so byte order does not matter; the copy avoids an unaligned read.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    // The fast loop may have consumed the text exactly to its end, and the next line would read
    // past it.
    if (i >= n) break;
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    if (auto err = check_one(text, i, len)) return err;
    i += len;
  }
  return std::nullopt;
}

std::string to_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    if (auto err = check_one(text, i, len)) {
      out += "\xEF\xBF\xBD";
      // The step is at least one byte in both cases, so the loop ends; a truncated tail is
      // swallowed whole and gives one U+FFFD.
      i += err->error_len ? *err->error_len : text.size() - i;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A control character is one byte that no multi-byte sequence contains.
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < text.size()) {
      const char32_t next = text[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600.
        append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate is replaced on its own, and the unit after a lone high one is still read in
    // the next round.
    append_code_point(out, high || low ? char32_t{0xFFFD} : unit);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_lossy_at(text, pos);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // The reverse split: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The bytes after the first are read without a bounds check, so a truncated sequence must never
// get here. E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
char32_t decode_at(std::string_view text, std::size_t& pos) {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t first = b(pos);
  int width = char_width(first);
  char32_t cp = 0;
  switch (width) {
    case 2: cp = ((first & 0x1Fu) << 6) | (b(pos + 1) & 0x3Fu); break;
    case 3: cp = ((first & 0x0Fu) << 12) | ((b(pos + 1) & 0x3Fu) << 6) | (b(pos + 2) & 0x3Fu); break;
    case 4:
      cp = ((first & 0x07u) << 18) | ((b(pos + 1) & 0x3Fu) << 12) | ((b(pos + 2) & 0x3Fu) << 6) |
           (b(pos + 3) & 0x3Fu);
      break;
    default: cp = first; width = 1; break;
  }
  pos += static_cast<std::size_t>(width);
  return cp;
}

char32_t decode_lossy_at(std::string_view text, std::size_t& pos) {
  std::size_t len = 0;
  if (auto err = check_one(text, pos, len)) {
    pos += err->error_len ? *err->error_len : text.size() - pos;
    return 0xFFFD;
  }
  return decode_at(text, pos);
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decode_lossy_at(text, pos));
  return out;
}

std::size_t valid_width_at(std::string_view text, std::size_t pos) {
  std::size_t len = 0;
  return check_one(text, pos, len) ? 0 : len;
}

// Surrogates and values above U+10FFFF are not filtered out here; callers must replace them first,
// as utf16_to_utf8 does.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The result is a view into the caller's text and lives no longer than it.
std::string_view trim_white_space(std::string_view text) {
  // Steps over one character, or one byte of an invalid sequence, and says whether it was
  // white space.
  auto step_over_space = [text](std::size_t& pos) {
    if (valid_width_at(text, pos) == 0) {
      ++pos;
      return false;
    }
    return is_white_space(decode_at(text, pos));
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!step_over_space(next)) break;
    begin = next;
  }
  // The scan goes forward because sequences are decoded from their first byte. For " a b " begin
  // is 1 and end moves to 2, then 4, giving "a b"; text of white space alone leaves end at begin,
  // an empty view.
  std::size_t end = begin;  // one past the last character that is not white space
  for (std::size_t i = begin; i < text.size();)
    if (!step_over_space(i)) end = i;
  return text.substr(begin, end - begin);
}

}  // namespace orvexa::text
