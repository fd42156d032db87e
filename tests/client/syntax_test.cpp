#include "syntax/highlight.hpp"
#include "syntax/language.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvexa::syntax {
namespace {

using Pieces = std::vector<std::pair<std::string, Role>>;

constexpr Role D = Role::Default, P = Role::Punctuation, H = Role::Heading, K = Role::Keyword,
               C = Role::Comment, N = Role::Number, S = Role::String;

// The spans as (text, role), and a check that they cover the text exactly, in order.
Pieces pieces(std::string_view code, const std::vector<Span>& spans) {
  Pieces out;
  std::size_t at = 0;
  for (const auto& s : spans) {
    EXPECT_EQ(s.begin, at) << "gap or overlap before byte " << s.begin;
    EXPECT_LT(s.begin, s.end) << "empty span at " << s.begin;
    out.emplace_back(std::string(code.substr(s.begin, s.end - s.begin)), s.role);
    at = s.end;
  }
  EXPECT_EQ(at, code.size()) << "spans do not reach the end";
  return out;
}

std::string describe(const Pieces& ps) {
  std::string out;
  for (const auto& [text, role] : ps) out += "[" + text + "|" + std::to_string(int(role)) + "]";
  return out;
}

TEST(LanguageFromPath, ExtensionsPickTheLanguage) {
  const std::pair<const char*, Language> cases[] = {
      {"/srv/main.rs", Language::Rust},          {"/srv/MAIN.RS", Language::Rust},
      {"a.py", Language::Python},                {"/x/app.tsx", Language::JavaScript},
      {"/x/mod.cjs", Language::JavaScript},      {"/x/package.json", Language::Json},
      {"/etc/unit.service", Language::Config},   {"/etc/a.YmL", Language::Config},
      {"/x/run.fish", Language::Shell},          {"/x/lib.hpp", Language::CFamily},
      {"/x/Main.java", Language::CFamily},       {"/x/notes.markdown", Language::Markdown},
      {"/x/README.md", Language::Markdown},      {"/x/backup.tar.gz", Language::PlainText},
      {"/x/.bashrc", Language::PlainText},       {"/x/Makefile", Language::PlainText},
      {"/x/trailing.", Language::PlainText},     {"/x.rs/Makefile", Language::PlainText},
      {"/x/.config.toml", Language::Config},     {"", Language::PlainText},
      {"/x/a.\xff", Language::PlainText},        {"/x/a.R\xc3\xa9", Language::PlainText},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(from_path(path), want) << path;
}

TEST(LanguageFromPath, LabelsAreTheToolbarNames) {
  EXPECT_EQ(label(Language::JavaScript), "JS/TS");
  EXPECT_EQ(label(Language::CFamily), "C/Go/Java");
  EXPECT_EQ(label(Language::PlainText), "Plain Text");
  EXPECT_EQ(label(Language::Json), "JSON");
}

struct LineCase {
  Language language;
  std::string line;
  Pieces want;
};

TEST(HighlightLine, TokensOfOneLine) {
  const LineCase cases[] = {
      // A string holding the comment marker, then a real comment.
      {Language::Rust, "let url = \"http://x\"; // note",
       {{"let", K}, {" ", D}, {"url", D}, {" ", D}, {"=", P}, {" ", D}, {"\"http://x\"", S}, {";", P},
        {" ", D}, {"// note", C}}},
      // Unterminated string runs to the line end; an escaped quote does not end it.
      {Language::Python, "s = 'it\\'s", {{"s", D}, {" ", D}, {"=", P}, {" ", D}, {"'it\\'s", S}}},
      {Language::JavaScript, "x(\"a\\\\\")+1", {{"x", D}, {"(", P}, {"\"a\\\\\"", S}, {")", P}, {"+", P}, {"1", N}}},
      // A backslash as the last character leaves the string open.
      {Language::CFamily, "\"abc\\", {{"\"abc\\", S}}},
      // Numbers: hex, fraction, underscores with suffix; a leading dot and a minus are punctuation.
      {Language::Rust, "0xFF 3.14 1_000u64 .5 -2",
       {{"0xFF", N}, {" ", D}, {"3.14", N}, {" ", D}, {"1_000u64", N}, {" ", D}, {".", P}, {"5", N},
        {" ", D}, {"-", P}, {"2", N}}},
      // Keywords only as whole words, case-sensitive.
      {Language::Python, "None none Nonesuch _None", {{"None", K}, {" ", D}, {"none", D}, {" ", D}, {"Nonesuch", D}, {" ", D}, {"_None", D}}},
      {Language::Rust, "self Self selfish", {{"self", K}, {" ", D}, {"Self", K}, {" ", D}, {"selfish", D}}},
      {Language::Json, "true True null", {{"true", K}, {" ", D}, {"True", D}, {" ", D}, {"null", K}}},
      {Language::CFamily, "int2 int", {{"int2", D}, {" ", D}, {"int", K}}},
      // A digit inside a word stays in the word; a word after a number is its own token.
      {Language::Rust, "a1 1a", {{"a1", D}, {" ", D}, {"1a", N}}},
      // JSON has no comments.
      {Language::Json, "// x", {{"/", P}, {"/", P}, {" ", D}, {"x", D}}},
      // Shell: "$" is punctuation and "#" starts a comment even inside a word.
      {Language::Shell, "echo $#args", {{"echo", K}, {" ", D}, {"$", P}, {"#args", C}}},
      // C preprocessor line.
      {Language::CFamily, "#include <x>", {{"#", P}, {"include", D}, {" ", D}, {"<", P}, {"x", D}, {">", P}}},
      // Non-ASCII letters end identifiers and stand alone as punctuation; U+00A0 and U+3000 are white space.
      {Language::Rust, "caf\xc3\xa9\xc2\xa0x\xe3\x80\x80\xf0\x9f\x98\x80",
       {{"caf", D}, {"\xc3\xa9", P}, {"\xc2\xa0", D}, {"x", D}, {"\xe3\x80\x80", D}, {"\xf0\x9f\x98\x80", P}}},
      // A tab and a carriage return are white space.
      {Language::Python, "\tpass\r", {{"\t", D}, {"pass", K}, {"\r", D}}},
      // Config sections: indented counts, a trailing blank or CR does not; yes is a keyword.
      {Language::Config, "  [server]", {{"  [server]", H}}},
      {Language::Config, "[a] ", {{"[", P}, {"a", D}, {"]", P}, {" ", D}}},
      {Language::Config, "[a]\r", {{"[", P}, {"a", D}, {"]", P}, {"\r", D}}},
      {Language::Config, "tls = yes # on", {{"tls", D}, {" ", D}, {"=", P}, {" ", D}, {"yes", K}, {" ", D}, {"# on", C}}},
      // Markdown: headings, fences, no keywords, and a contraction opens a string.
      {Language::Markdown, "  ## Title", {{"  ## Title", H}}},
      {Language::Markdown, "```rust", {{"```rust", K}}},
      {Language::Markdown, "``", {{"`", P}, {"`", P}}},
      {Language::Markdown, "if it's", {{"if", D}, {" ", D}, {"it", D}, {"'s", S}}},
      {Language::PlainText, "let x = \"y\" // z", {{"let x = \"y\" // z", D}}},
  };
  for (const auto& c : cases) {
    std::vector<Span> spans;
    highlight_line(c.language, c.line, 0, spans);
    const auto got = pieces(c.line, spans);
    EXPECT_EQ(got, c.want) << label(c.language) << ": " << c.line << "\n got " << describe(got);
  }
}

TEST(HighlightCode, LinesAreIndependentAndCoverTheText) {
  struct Case {
    Language language;
    std::string code;
    Pieces want;
  };
  const Case cases[] = {
      {Language::Rust, "", {}},
      {Language::Rust, "\n", {{"\n", D}}},
      {Language::PlainText, "a\nb\n", {{"a\nb\n", D}}},
      // An open string and an open comment end with their line.
      {Language::Python, "x = 'open\nif", {{"x", D}, {" ", D}, {"=", P}, {" ", D}, {"'open", S}, {"\n", D}, {"if", K}}},
      {Language::CFamily, "// c\nint\n", {{"// c", C}, {"\n", D}, {"int", K}, {"\n", D}}},
      // CR LF line ends: the CR stays in its line.
      {Language::Config, "[a]\r\nk=1", {{"[", P}, {"a", D}, {"]", P}, {"\r", D}, {"\n", D}, {"k", D}, {"=", P}, {"1", N}}},
      {Language::Markdown, "# T\n\ntext", {{"# T", H}, {"\n", D}, {"\n", D}, {"text", D}}},
  };
  for (const auto& c : cases) {
    const auto got = pieces(c.code, highlight_code(c.code, c.language));
    EXPECT_EQ(got, c.want) << label(c.language) << ": " << c.code << "\n got " << describe(got);
  }
}

TEST(HighlightLine, OffsetsStartAtTheBase) {
  std::vector<Span> spans;
  highlight_line(Language::Rust, "fn x", 100, spans);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans.front(), (Span{100, 102, Role::Keyword}));
  EXPECT_EQ(spans.back(), (Span{103, 104, Role::Default}));
}

TEST(HighlightColors, EachRoleHasItsThemeColour) {
  const std::tuple<Role, std::uint32_t, std::uint32_t> cases[] = {
      {D, 0xdce0e8, 0x262a33}, {P, 0xa6aebe, 0x5f6978}, {H, 0x61afef, 0x1967d2}, {K, 0xc678dd, 0x8e2daa},
      {C, 0x707a8c, 0x828c9b}, {N, 0xd19a66, 0xb45f06}, {S, 0x98c379, 0x2e7d32},
  };
  for (const auto& [role, dark, light] : cases) {
    EXPECT_EQ(color(role, true), dark) << int(role);
    EXPECT_EQ(color(role, false), light) << int(role);
  }
}

}  // namespace
}  // namespace orvexa::syntax
