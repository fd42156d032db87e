/*
 * Checks UTF-8 handling with fixed byte sequences: measuring, encoding, decoding, trimming, lossy
 * replacement and the text of file paths. Most tests run a table of inputs through one function
 * and print the input when a row fails. The lossy test sets the decoder used by the TLS code
 * beside the protocol one, because the two replace a broken sequence differently and both results
 * are relied on here.
 */
#include "protocol/utf8.hpp"
#include "tls/text_util.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace orvexa::protocol;

// Copies the bytes unchanged from char8_t to char, since a u8 literal does not compare with a
// std::string.
std::string as_text(std::u8string_view s) { return {s.begin(), s.end()}; }

TEST(Utf8, ValidWidthAtNamesOnlyWellFormedSequences) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::size_t width;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {"\xC3\xA4", 0, 2},
      {"\xE2\x82\xAC", 0, 3},
      {"\xF0\x9F\x92\xA9", 0, 4},
      {"x\xF0\x9F\x92\xA9", 1, 4},
      {"\xC3\xA4", 1, 0},          // continuation byte
      {"\xE2\x82", 0, 0},          // truncated
      {"\xC0\xA0", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xFF", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::valid_width_at(c.text, c.pos), c.width) << testing::PrintToString(c.text);
}

TEST(Utf8, AppendCodePointRoundTripsThroughDecodeAt) {
  // The values sit at the edges of the encoded widths: U+07FF is the last with two bytes, U+0800
  // the first with three and U+10000 the first with four. U+0000 must still add one byte.
  for (char32_t cp : {U'\0', U'a', U'\u00E4', U'\u07FF', U'\u0800', U'\u20AC', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    std::string text;
    utf8::append_code_point(text, cp);
    EXPECT_TRUE(utf8::is_valid(text));
    std::size_t pos = 0;
    EXPECT_EQ(utf8::decode_at(text, pos), cp);
    EXPECT_EQ(pos, text.size());
  }
}

TEST(Utf8, TrimWhiteSpaceRemovesUnicodeSpaceButNoInvalidByte) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // Some literals are split because a hex escape takes in the hex digits that follow it: "\xA0a"
  // would be read as one escape.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0" "a\xE3\x80\x80", "a"},           // no-break space, ideographic space
      {"\xE2\x80\xAF" "a\xE2\x80\xA8\xC2\x85", "a"},  // narrow no-break, line separator, next line
      {"\xC0\xA0" "a\xC0\xA0", "\xC0\xA0" "a\xC0\xA0"},  // an overlong space is no space
      {" \xFF ", "\xFF"},
      {" \xE2\x80", "\xE2\x80"},  // truncated sequence at the end
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // zero width space is not White_Space
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
}

TEST(Utf8, TlsLossyDecodingReplacesEachByteWhereToLossyReplacesEachSubpart) {
  // E2 82 starts a three-byte sequence that `z` cuts short. Here the two bytes give two U+FFFD (EF
  // BF BD); to_lossy gives one for the pair.
  EXPECT_EQ(orvexa::tls::lossy_utf8("a\xE2\x82z"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(utf8::to_lossy("a\xE2\x82z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(orvexa::tls::decode_utf8_lossy("\xC3\xA4\xFF"), (std::vector<char32_t>{0xE4, 0xFFFD}));
}

TEST(Utf8, PathTextIsUtf8OnEveryPlatform) {
  for (std::u8string_view name : {u8"", u8"/data/plain.txt", u8"/data/ü €/𝄞.txt"})
    EXPECT_EQ(utf8::path_text(std::filesystem::path(name)), as_text(name));
  // What the native form holds that is not text: a stray byte on Linux, a lone surrogate on Windows.
  using Native = std::filesystem::path::string_type;
  Native bad;
  bad.push_back('a');
  // The size of the native character picks the bad unit: 0xFF occurs in no UTF-8 text, and 0xD800
  // is a high surrogate left unpaired by the 'b' after it.
  bad.push_back(static_cast<Native::value_type>(sizeof(Native::value_type) == 1 ? 0xFF : 0xD800));
  bad.push_back('b');
  EXPECT_EQ(utf8::path_text(std::filesystem::path(bad)), "a\xEF\xBF\xBD" "b");
}

}  // namespace
