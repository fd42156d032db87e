#pragma once
// UTF-8 validation with the error positions the wire protocol reports, lossy
// conversion that puts one U+FFFD in place of each invalid sequence, and the few
// code point helpers the other modules share.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::protocol::utf8 {

struct Utf8Error {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence; none when the input ends inside a sequence.
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of 1 bytes from index 3" / "incomplete utf-8 byte sequence from index 3"
  std::string text() const;
};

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

// `text` with every invalid sequence replaced by U+FFFD.
std::string to_lossy(std::string_view text);

// A local path as UTF-8 text on every platform (path.string() is the ANSI code page on
// Windows), for messages and for libraries that take UTF-8 file names. What is not valid
// text (bytes on Linux, unpaired surrogates on Windows) becomes U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Decodes the code point at text[pos] of a text known to be valid there; advances pos.
char32_t decode_at(std::string_view text, std::size_t& pos);

// Length of the well-formed sequence starting at text[pos]; 0 when none starts there.
std::size_t valid_width_at(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `cp`, a Unicode scalar value.
void append_code_point(std::string& out, char32_t cp);

// Unicode White_Space.
bool is_white_space(char32_t c);

// `text` without Unicode white space at either end; an invalid byte is not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvexa::protocol::utf8
