#include "text/path_text.hpp"
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

namespace text = orvexa::text;

std::string as_text(std::u8string_view s) { return {s.begin(), s.end()}; }

// U+FFFD as UTF-8, to write beside other literals.
#define FFFD "\xEF\xBF\xBD"

TEST(Utf8, EachMaximalSubpartOfABadSequenceBecomesOneReplacementCharacter) {
  struct Case {
    std::string_view text;
    std::string_view lossy;
  };
  const Case cases[] = {
      // valid
      {"", ""},
      {"plain", "plain"},
      {"a\xC3\xA4z", "a\xC3\xA4z"},
      {"\xF0\x9F\x92\xA9", "\xF0\x9F\x92\xA9"},
      {FFFD, FFFD},
      // overlong forms: no byte starts a well-formed sequence
      {"\xC0\xAF", FFFD FFFD},
      {"\xC1\xBF", FFFD FFFD},
      {"\xE0\x80\xAF", FFFD FFFD FFFD},
      {"\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD},
      // surrogates and values past U+10FFFF
      {"\xED\xA0\x80", FFFD FFFD FFFD},
      {"\xED\xBF\xBF", FFFD FFFD FFFD},
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
      {"\xF5\x80", FFFD FFFD},
      // truncated: the started sequence is one subpart
      {"\xC3", FFFD},
      {"\xE2\x82", FFFD},
      {"\xF0\x9F\x92", FFFD},
      {"\xE2\x82z", FFFD "z"},
      {"\xF0\x9F\x92\xC3\xA4", FFFD "\xC3\xA4"},
      // stray bytes
      {"a\xFF" "b", "a" FFFD "b"},
      {"\x80\xBF", FFFD FFFD},
      // mixed; the first is the Unicode standard's own example
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
      {"a\xFF" "b\xE2\x82\xAC" "c\xE2\x82", "a" FFFD "b\xE2\x82\xAC" "c" FFFD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(text::to_lossy(c.text), c.lossy);
    EXPECT_EQ(text::is_valid(c.text), c.lossy == c.text);
    // The way to UTF-16 follows the same rule.
    EXPECT_EQ(text::utf16_to_utf8(text::utf8_to_utf16(c.text)), c.lossy);
  }
}

TEST(Utf8, Utf16PairsJoinAndUnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string_view units;
    std::string_view utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"a\u00E4\u20AC", "a\xC3\xA4\xE2\x82\xAC"},
      {u"\xD834\xDD1E", "\xF0\x9D\x84\x9E"},
      {u"a\xD800" "b", "a" FFFD "b"},
      {u"a\xD800", "a" FFFD},
      {u"\xDC00", FFFD},
      {u"\xDC00\xD800", FFFD FFFD},
      {u"\xD800\xD834\xDD1E", FFFD "\xF0\x9D\x84\x9E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::utf16_to_utf8(c.units), c.utf8) << testing::PrintToString(c.utf8);
  }
}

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
    EXPECT_EQ(text::valid_width_at(c.text, c.pos), c.width) << testing::PrintToString(c.text);
}

TEST(Utf8, AppendCodePointRoundTripsThroughDecodeAt) {
  for (char32_t cp : {U'\0', U'a', U'\u00E4', U'\u07FF', U'\u0800', U'\u20AC', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    std::string encoded;
    text::append_code_point(encoded, cp);
    EXPECT_TRUE(text::is_valid(encoded));
    std::size_t pos = 0;
    EXPECT_EQ(text::decode_at(encoded, pos), cp);
    EXPECT_EQ(pos, encoded.size());
  }
}

TEST(Utf8, CodePointsReplaceInvalidSequencesAsToLossyDoes) {
  struct Case {
    std::string_view text;
    std::u32string points;
  };
  const Case cases[] = {
      {"", U""},
      {"a\xE6\x97\xA5", U"a\u65E5"},
      {"\xF0\x9F\x93\x81x", U"\U0001F4C1x"},
      {"a\xE2\x82z", U"a\uFFFDz"},              // one mark for the truncated sequence
      {"\xFF\xFE", U"\uFFFD\uFFFD"},            // one for each byte that starts nothing
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate's bytes
      {"\xE2\x82", U"\uFFFD"},                  // cut off at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::code_points(c.text), c.points) << testing::PrintToString(c.text);
    std::string back;
    for (char32_t cp : text::code_points(c.text)) text::append_code_point(back, cp);
    EXPECT_EQ(back, text::to_lossy(c.text)) << testing::PrintToString(c.text);
  }
}

TEST(Utf8, TrimWhiteSpaceRemovesUnicodeSpaceButNoInvalidByte) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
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
    EXPECT_EQ(text::trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
}

TEST(Utf8, OneLineReplacesControlCharactersOnly) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"line1\nline2.txt", "line1\xEF\xBF\xBDline2.txt"},
      {std::string_view("\t\r\x00\x1F\x7F", 5),
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC2\x85 \xE2\x80\xA8", "\xC2\x85 \xE2\x80\xA8"},  // the toolkit breaks lines only at a line feed
      {"\xFF\x0A", "\xFF\xEF\xBF\xBD"},                    // an invalid byte is left to the lossy rule
  };
  for (const auto& c : cases) EXPECT_EQ(text::one_line(c.text), c.shown) << testing::PrintToString(c.text);
}

TEST(PathText, NamesRoundTripAndWhatIsNotTextBecomesReplacementCharacters) {
  for (std::u8string_view name : {u8"", u8"/data/plain.txt", u8"/data/ü €/𝄞.txt", u8"C:\\Users\\ana"}) {
    SCOPED_TRACE(as_text(name));
    const std::filesystem::path p = text::utf8_to_path(as_text(name));
    EXPECT_EQ(p, std::filesystem::path(name));  // what the standard's own UTF-8 reading gives
    EXPECT_EQ(text::path_to_utf8(p), as_text(name));
  }

  // What the native form holds that is not text: a stray byte on Linux, a lone surrogate on Windows.
  using Native = std::filesystem::path::string_type;
  constexpr bool bytes = sizeof(Native::value_type) == 1;
  Native bad;
  bad.push_back('a');
  bad.push_back(static_cast<Native::value_type>(bytes ? 0xFF : 0xD800));
  bad.push_back('b');
  const std::string shown = text::path_to_utf8(std::filesystem::path(bad));
  EXPECT_EQ(shown, "a" FFFD "b");
  EXPECT_EQ(text::utf8_to_path(shown), std::filesystem::path(u8"a\uFFFDb"));

  // Text that is not UTF-8 names the same bytes on POSIX; Windows can only replace them.
  const Native from_bad_text = text::utf8_to_path("a\xFF").native();
  ASSERT_EQ(from_bad_text.size(), 2u);
  EXPECT_EQ(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Native::value_type>>(from_bad_text[1])),
            bytes ? 0xFFu : 0xFFFDu);
}

}  // namespace
