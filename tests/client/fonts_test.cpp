// The fonts of the text styles: which faces and sizes the atlas holds, the characters it starts
// with (every one the program's own texts use), the characters it takes in later, and the mark
// drawn for a character no font has.

#include "app/display.hpp"
#include "text/utf8.hpp"
#include "theme/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace orvexa::theme {
namespace {

// The tests need the font files installed under this folder; the table of faces below names them
// relative to it.
constexpr const char* FONT_DIR = "/usr/share/fonts/truetype";
constexpr char32_t NO_FONT_HAS_IT = 0xF0000;  // a private-use character

// Each test gets its own ImGui context with the library's fonts installed but not yet built. The
// destructor's body runs before the members are destroyed, so library_ outlives the context and
// its atlas.
class Fonts : public ::testing::Test {
 protected:
  Fonts() : ctx_(ImGui::CreateContext()) { library_.install(*ImGui::GetIO().Fonts); }
  ~Fonts() override { ImGui::DestroyContext(ctx_); }

  ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }
  // Asks without the fallback, because FindGlyph would return the replacement mark for a missing
  // character and has() would then always be true.
  static bool has(TextStyle style, char32_t c) { return font(style)->FindGlyphNoFallback(c) != nullptr; }

  FontLibrary library_{FONT_DIR, 1.0f};

 private:
  ImGuiContext* ctx_;
};

TEST_F(Fonts, EachTextStyleHasItsFaceAndSize) {
  // Glyph lookups work only after the atlas is built, so tests start with Build() or a rebuild.
  ASSERT_TRUE(atlas().Build());
  struct Case {
    TextStyle style;
    float px;
    std::string_view file;
  };
  const Case cases[] = {
      {TextStyle::Body, 13.5f, "dejavu/DejaVuSans.ttf"},        {TextStyle::Heading, 20.0f, "dejavu/DejaVuSans.ttf"},
      {TextStyle::Small, 11.5f, "dejavu/DejaVuSans.ttf"},       {TextStyle::Strong, 13.5f, "dejavu/DejaVuSans-Bold.ttf"},
      {TextStyle::SmallStrong, 11.5f, "dejavu/DejaVuSans-Bold.ttf"},
      {TextStyle::Title, 16.0f, "dejavu/DejaVuSans-Bold.ttf"},  {TextStyle::Monospace, 13.0f, "dejavu/DejaVuSansMono.ttf"},
      {TextStyle::Code, 13.5f, "dejavu/DejaVuSansMono.ttf"},    {TextStyle::EntryGlyph, 30.0f, "dejavu/DejaVuSans.ttf"},
  };
  for (const auto& c : cases) {
    const ImFont* f = font(c.style);
    EXPECT_FLOAT_EQ(f->FontSize, c.px) << static_cast<int>(c.style);
    // The first source merged into a font gives its main face. Its name may have more text after
    // the path, so only the beginning is compared.
    EXPECT_TRUE(std::string_view(f->ConfigData->Name).starts_with(c.file)) << f->ConfigData->Name;
  }
  EXPECT_EQ(strong_of(TextStyle::Small), TextStyle::SmallStrong);
  EXPECT_EQ(strong_of(TextStyle::Body), TextStyle::Strong);
}

TEST_F(Fonts, StartWithTheProgramsOwnCharactersAndTakeInOthersOnARebuild) {
  ASSERT_TRUE(atlas().Build());
  EXPECT_TRUE(has(TextStyle::Body, U'é'));
  EXPECT_TRUE(has(TextStyle::Monospace, U'📁'));
  EXPECT_TRUE(has(TextStyle::SmallStrong, U'⟳'));
  // Scripts the program's texts do not use wait until a text brings them.
  EXPECT_FALSE(has(TextStyle::Body, U'日'));
  EXPECT_FALSE(has(TextStyle::Body, U'Ж'));

  const std::u32string names = U"日本語 Жук 한글 ñ 🦊";
  // want() returns true when the text brings characters the atlas lacks. It only marks the library
  // stale; the glyphs arrive with rebuild(), which clears the mark.
  EXPECT_TRUE(library_.want(names));
  EXPECT_TRUE(library_.stale());
  library_.rebuild(atlas());
  EXPECT_FALSE(library_.stale());
  for (int i = 0; i < static_cast<int>(TextStyle::Count); ++i) {
    const auto style = static_cast<TextStyle>(i);
    // The entry glyph style is left out here because it takes in no characters from texts, as the
    // check after the loop shows.
    if (style == TextStyle::EntryGlyph) continue;
    for (char32_t c : names) {
      EXPECT_TRUE(has(style, c)) << "style " << i << " U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_FALSE(has(TextStyle::EntryGlyph, U'日'));  // only the entry glyphs there

  // What was asked for before, or cannot be drawn at all, leaves the atlas as it is.
  EXPECT_FALSE(library_.want(std::u32string(U"本\n\t\x7F")));
  EXPECT_FALSE(library_.stale());
}

TEST_F(Fonts, ACharacterNoFontHasIsDrawnAsTheReplacementMark) {
  library_.want(std::u32string(1, NO_FONT_HAS_IT));
  library_.rebuild(atlas());
  for (int i = 0; i < static_cast<int>(TextStyle::Count); ++i) {
    const ImFont* f = font(static_cast<TextStyle>(i));
    EXPECT_EQ(f->FindGlyphNoFallback(NO_FONT_HAS_IT), nullptr);
    ASSERT_NE(f->FindGlyphNoFallback(0xFFFD), nullptr) << "style " << i;
    // Compares pointers: the fallback must be the very glyph stored for U+FFFD, in each style.
    EXPECT_EQ(f->FindGlyph(NO_FONT_HAS_IT), f->FindGlyphNoFallback(0xFFFD)) << "style " << i;
    EXPECT_GT(f->FindGlyph(NO_FONT_HAS_IT)->AdvanceX, 0.0f);  // a visible mark, not a gap
  }
}

TEST_F(Fonts, TheGridsEntryGlyphsAreDrawnAtTheirOwnSize) {
  ASSERT_TRUE(atlas().Build());
  using protocol::EntryKind;
  struct Case {
    EntryKind kind;
    std::string_view mime;
  };
  const Case cases[] = {{EntryKind::Directory, ""},          {EntryKind::Symlink, ""},
                        {EntryKind::Other, ""},              {EntryKind::File, "image/png"},
                        {EntryKind::File, "audio/ogg"},      {EntryKind::File, "video/mp4"},
                        {EntryKind::File, "application/zip"}, {EntryKind::File, "text/plain"},
                        {EntryKind::File, "application/octet-stream"}};
  for (const auto& c : cases) {
    protocol::FileEntry e;
    // The plain text row gets a name with an extension as well as its MIME type; the other rows
    // give their kind and MIME type under the bare name "x".
    e.name = c.mime == "text/plain" ? "notes.txt" : "x";
    e.kind = c.kind;
    e.mime_hint = c.mime;
    // An icon may be made of several code points, and each one needs a glyph.
    for (char32_t g : text::code_points(app::entry_icon(e))) {
      EXPECT_TRUE(has(TextStyle::EntryGlyph, g)) << c.mime << " U+" << std::hex << static_cast<std::uint32_t>(g);
    }
  }
}

// The string literals of a C++ source, escapes resolved, as UTF-8.
std::string string_literals(const std::string& src) {
  // Walks the source once and decides at each position what starts there. Comments go first, so
  // that a quote inside one does not open a string; character literals, raw strings and ordinary
  // strings follow.
  std::string out;
  auto hex = [&](std::size_t& i, int digits) {
    const auto v = static_cast<char32_t>(std::stoul(src.substr(i, digits), nullptr, 16));
    i += digits;
    return v;
  };
  for (std::size_t i = 0; i < src.size();) {
    if (src.compare(i, 2, "//") == 0) {
      // A comment on the last line without a newline gives npos, which ends the loop.
      i = src.find('\n', i);
      continue;
    }
    if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i) + 2;
      continue;
    }
    if (src[i] == '\'') {
      // A digit separator (1'000) or a character literal, which may hold a quote.
      const bool separator = i > 0 && std::isalnum(static_cast<unsigned char>(src[i - 1]));
      // Starting at i + 2 finds the end of '"', and i + 3 steps over the escaped character, so
      // that '\'' ends at its real closing quote.
      if (!separator) i = src.find('\'', src[i + 1] == '\\' ? i + 3 : i + 2);
      ++i;
      continue;
    }
    if (src[i] != '"') {
      ++i;
      continue;
    }
    // Backslashes and quotes are plain text in a raw string, so its end is found by its delimiter:
    // for R"x(ab)x" the closing text is )x" and ab is copied.
    if (i > 0 && src[i - 1] == 'R') {  // a raw string: R"delim( ... )delim"
      const std::size_t open = src.find('(', i);
      const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
      const std::size_t end = src.find(close, open);
      out += src.substr(open + 1, end - open - 1);
      i = end + close.size();
      continue;
    }
    for (++i; i < src.size() && src[i] != '"'; ++i) {
      if (src[i] != '\\') {
        out += src[i];
        continue;
      }
      // The character after the backslash is consumed here, so an escaped quote does not end the
      // string. Escapes other than u, U and x add nothing to the result.
      const char e = src[++i];
      if (e == 'u' || e == 'U') {
        ++i;
        text::append_code_point(out, hex(i, e == 'u' ? 4 : 8));
        --i;
      } else if (e == 'x') {
        ++i;
        // Appended as one raw byte, so a run of \x escapes can spell out a multi-byte UTF-8
        // character.
        out += static_cast<char>(hex(i, 2));
        --i;
      }
    }
    ++i;
  }
  return out;
}

// Uses no fixture, so it makes and destroys its own context. The atlas is built without any
// want(), which leaves only the characters the library starts with.
TEST(FontFiles, TheStartAtlasHoldsEveryCharacterOfTheProgramsOwnTexts) {
  ImGuiContext* ctx = ImGui::CreateContext();
  FontLibrary fonts(FONT_DIR, 1.0f);
  fonts.install(*ImGui::GetIO().Fonts);
  ASSERT_TRUE(ImGui::GetIO().Fonts->Build());

  std::set<char32_t> used;
  const std::filesystem::path sources = ORVEXA_CLIENT_SOURCE_DIR;
  for (const char* dir : {"ui", "app", "syntax"}) {
    for (const auto& f : std::filesystem::recursive_directory_iterator(sources / dir)) {
      if (!f.is_regular_file()) continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      for (char32_t c : text::code_points(string_literals(text.str()))) {
        // Control characters are left out, as they have no glyph to look for.
        if (c >= 0x20 && c != 0x7F) used.insert(c);
      }
    }
  }
  // Without this check, a scan that found nothing would let the loop below pass with nothing
  // compared.
  ASSERT_TRUE(used.contains(U'📁') && used.contains(U'—'));  // the scan found the labels
  for (char32_t c : used) {
    EXPECT_NE(font(TextStyle::Body)->FindGlyphNoFallback(c), nullptr)
        << "U+" << std::hex << static_cast<std::uint32_t>(c) << " is in a text of the program but not in "
        << "theme::PROGRAM_SYMBOLS";
  }
  ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace orvexa::theme
