#pragma once
// The project's one UTF-8 rule: validation with the error positions the wire protocol
// reports, and lossy decoding that puts one U+FFFD in place of each maximal subpart of an
// invalid sequence (the Unicode standard's recommended practice, which WHATWG's decoder
// follows too); UTF-16 conversion with the same rule; the few code point helpers the other
// modules share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::text {

struct Utf8Error {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence; none when the input ends inside a sequence.
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of 1 bytes from index 3" / "incomplete utf-8 byte sequence from index 3"
  std::string text() const;
};

// A byte inside a code point's sequence, not its first.
constexpr bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Width of the code point starting with byte `b` (0 for a byte that cannot start one).
constexpr int char_width(std::uint8_t b) {
  if (b < 0x80) return 1;
  if (b < 0xC2) return 0;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF5) return 4;
  return 0;
}

// The first error, or none when the whole text is valid UTF-8.
std::optional<Utf8Error> validate(std::string_view text);

inline bool is_valid(std::string_view text) { return !validate(text).has_value(); }

// `text` with each maximal subpart of an invalid sequence replaced by one U+FFFD.
std::string to_lossy(std::string_view text);

// `text` with each control character (U+0000 to U+001F and U+007F) replaced by U+FFFD: a name
// drawn on one line, where a line break would spill over the next row and the toolkit skips
// a carriage return.
std::string one_line(std::string_view text);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 as UTF-16, invalid sequences replaced as `to_lossy` replaces them.
std::u16string utf8_to_utf16(std::string_view text);

// Decodes the code point at text[pos] of a text known to be valid there; advances pos.
char32_t decode_at(std::string_view text, std::size_t& pos);

// Decodes the code point at text[pos] and advances pos past it; an invalid sequence gives
// U+FFFD and is skipped the way `to_lossy` replaces it.
char32_t decode_lossy_at(std::string_view text, std::size_t& pos);

// The code points of `text`, one U+FFFD for each invalid sequence.
std::u32string code_points(std::string_view text);

// Length of the well-formed sequence starting at text[pos]; 0 when none starts there.
std::size_t valid_width_at(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `cp`, a Unicode scalar value.
void append_code_point(std::string& out, char32_t cp);

// Unicode White_Space.
bool is_white_space(char32_t c);

// `text` without Unicode white space at either end; an invalid byte is not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvexa::text
