/*
 * Splits source text into coloured spans, one line at a time. highlight_code cuts the text at each
 * "\n" and hands the pieces to highlight_line, which first tries the whole-line rules and
 * otherwise walks the line from left to right, taking one token per turn. Languages differ only in
 * their Rules and whole-line rules, so they share one scanning loop. `base` turns offsets within a
 * line into offsets within the whole text. Nothing is kept between calls, so a quote left open
 * ends with its line.
 */
#include "syntax/highlight.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <optional>
#include <span>

namespace orvexa::syntax {
namespace {

// The keyword lists are searched from front to back for an exact, case-sensitive match, so their
// order is free. highlight_line compares entries with words cut by is_word_char, so an entry with
// a hyphen would never match.
constexpr std::string_view RUST_KEYWORDS[] = {
    "as",     "async", "await", "break", "const",  "continue", "crate",  "dyn",   "else",  "enum",
    "extern", "false", "fn",    "for",   "if",     "impl",     "in",     "let",   "loop",  "match",
    "mod",    "move",  "mut",   "pub",   "ref",    "return",   "self",   "Self",  "static", "struct",
    "super",  "trait", "true",  "type",  "unsafe", "use",      "where",  "while",
};
constexpr std::string_view PYTHON_KEYWORDS[] = {
    "and",     "as",   "assert", "async",    "await",  "break", "class",  "continue", "def",
    "del",     "elif", "else",   "except",   "False",  "finally", "for",  "from",     "global",
    "if",      "import", "in",   "is",       "lambda", "None",  "nonlocal", "not",    "or",
    "pass",    "raise", "return", "True",    "try",    "while", "with",   "yield",
};
constexpr std::string_view JAVASCRIPT_KEYWORDS[] = {
    "async",  "await",  "break",    "case",   "catch",  "class",     "const",     "continue",
    "default", "delete", "do",      "else",   "export", "extends",   "false",     "finally",
    "for",    "from",   "function", "if",     "import", "in",        "instanceof", "interface",
    "let",    "new",    "null",     "of",     "return", "static",    "super",     "switch",
    "this",   "throw",  "true",     "try",    "type",   "typeof",    "undefined", "var",
    "void",   "while",
};
constexpr std::string_view JSON_KEYWORDS[] = {"true", "false", "null"};
constexpr std::string_view CONFIG_KEYWORDS[] = {"true", "false", "null", "yes", "no"};
constexpr std::string_view SHELL_KEYWORDS[] = {
    "if", "then",  "else",   "elif",   "fi",   "for", "while", "do",    "done", "case",
    "esac", "in",  "function", "local", "export", "return", "exit", "set", "unset", "echo",
};
// One list serves several languages at once, so `func` is coloured in a C file and `typename` in a
// Go file.
constexpr std::string_view CFAMILY_KEYWORDS[] = {
    "auto",     "bool",     "break",    "case",     "char",   "class",    "const",   "continue",
    "default",  "defer",    "do",       "double",   "else",   "enum",     "extern",  "false",
    "float",    "for",      "func",     "go",       "goto",   "if",       "import",  "int",
    "interface", "long",    "map",      "namespace", "new",   "nil",      "null",    "package",
    "private",  "public",   "range",    "return",   "short",  "signed",   "sizeof",  "static",
    "struct",   "switch",   "template", "this",     "true",   "typedef",  "typename", "unsigned",
    "using",    "var",      "virtual",  "void",     "while",
};

struct Rules {
  std::string_view line_comment;  // empty: none
  std::span<const std::string_view> keywords;
};

Rules rules_of(Language language) {
  switch (language) {
    case Language::Rust: return {"//", RUST_KEYWORDS};
    case Language::Python: return {"#", PYTHON_KEYWORDS};
    case Language::JavaScript: return {"//", JAVASCRIPT_KEYWORDS};
    case Language::Json: return {"", JSON_KEYWORDS};
    case Language::Config: return {"#", CONFIG_KEYWORDS};
    case Language::Shell: return {"#", SHELL_KEYWORDS};
    case Language::CFamily: return {"//", CFAMILY_KEYWORDS};
    case Language::Markdown:
    case Language::PlainText: break;
  }
  return {};
}

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_word_start(char c) { return is_ascii_letter(c) || c == '_'; }
constexpr bool is_word_char(char c) { return is_word_start(c) || is_ascii_digit(c); }
// Letters, underscores and dots stay in a number once a digit has begun it: `0xFF`, `1_000` and
// `2.5f` are one token each, while `1e-5` becomes `1e`, `-` and `5`.
constexpr bool is_number_char(char c) { return is_word_char(c) || c == '.'; }

// Width of the character at `pos` and whether it is white space; a byte that starts no
// well-formed sequence counts as one character of its own.
std::pair<std::size_t, bool> character_at(std::string_view line, std::size_t pos) {
  const std::size_t width = text::valid_width_at(line, pos);
  // A width of at least 1 keeps trim_start and highlight_line moving over malformed bytes; with 0,
  // highlight_line's loop would never end.
  if (width == 0) return {1, false};
  std::size_t at = pos;
  return {width, text::is_white_space(text::decode_at(line, at))};
}

std::string_view trim_start(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    const auto [width, white] = character_at(line, pos);
    if (!white) break;
    pos += width;
  }
  return line.substr(pos);
}

// The end of a string opened by the quote at `pos`: after its closing quote, or the line's end.
std::size_t string_end(std::string_view line, std::size_t pos) {
  const char quote = line[pos];
  std::size_t i = pos + 1;
  while (i < line.size()) {
    // A backslash at the end of the line takes `i` beyond the size; the loop then stops and the
    // line's size is returned. In `"a\"b" c` the escaped quote is passed over and the result is 6,
    // just after the closing quote.
    if (line[i] == '\\') {
      i += 2;  // a continuation byte of an escaped character is never a quote or a backslash
    } else if (line[i] == quote) {
      return i + 1;
    } else {
      ++i;
    }
  }
  return line.size();
}

// Whole-line rules of configuration sections and Markdown; none when the line is tokenized.
std::optional<Role> whole_line_role(Language language, std::string_view line) {
  // Only leading white space is dropped, so an indented `[net]` is still a heading, but `[net] #
  // note` does not end in a bracket and is tokenized.
  const auto rest = trim_start(line);
  if (language == Language::Config) {
    if (rest.starts_with('[') && rest.ends_with(']')) return Role::Heading;
  } else if (language == Language::Markdown) {
    if (rest.starts_with('#')) return Role::Heading;
    if (rest.starts_with("```")) return Role::Keyword;
  }
  return std::nullopt;
}

}  // namespace

void highlight_line(Language language, std::string_view line, std::size_t base, std::vector<Span>& out) {
  if (line.empty()) return;
  if (language == Language::PlainText) {
    out.push_back({base, base + line.size(), Role::Default});
    return;
  }
  if (const auto role = whole_line_role(language, line)) {
    out.push_back({base, base + line.size(), *role});
    return;
  }
  const Rules rules = rules_of(language);
  const bool keywords_coloured = language != Language::Markdown;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    std::size_t end = pos + 1;
    Role role = Role::Default;
    // An empty marker must be ruled out first: a string always starts with the empty string, so a
    // JSON line would turn into one comment. The test is made only where a token starts, so the
    // `//` inside `"a//b"` stays part of the string.
    if (!rules.line_comment.empty() && line.substr(pos).starts_with(rules.line_comment)) {
      end = line.size();
      role = Role::Comment;
    } else if (c == '"' || c == '\'') {
      end = std::min(string_end(line, pos), line.size());
      role = Role::String;
    } else if (is_ascii_digit(c)) {
      while (end < line.size() && is_number_char(line[end])) ++end;
      role = Role::Number;
    } else if (is_word_start(c)) {
      while (end < line.size() && is_word_char(line[end])) ++end;
      const auto word = line.substr(pos, end - pos);
      if (keywords_coloured && std::find(rules.keywords.begin(), rules.keywords.end(), word) != rules.keywords.end()) {
        role = Role::Keyword;
      }
    } else {
      const auto [width, white] = character_at(line, pos);
      end = pos + width;
      role = white ? Role::Default : Role::Punctuation;
    }
    // Each turn begins where the last one ended and takes at least one byte, which leaves no gap
    // or overlap. With `base` 100, the Rust line `x = 42;` gives [100,101), [101,102), [102,103),
    // [103,104), [104,106) and [106,107).
    out.push_back({base + pos, base + end, role});
    pos = end;
  }
}

std::vector<Span> highlight_code(std::string_view code, Language language) {
  std::vector<Span> out;
  if (code.empty()) return out;
  if (language == Language::PlainText) {
    out.push_back({0, code.size(), Role::Default});
    return out;
  }
  std::size_t start = 0;
  while (true) {
    const auto newline = code.find('\n', start);
    const auto end = newline == std::string_view::npos ? code.size() : newline;
    // A text ending in "\n" gives an empty last piece, for which highlight_line adds nothing. For
    // `ab\n\nc` the spans are [0,2), [2,3), [3,4) and [4,5).
    highlight_line(language, code.substr(start, end - start), start, out);
    if (newline == std::string_view::npos) break;
    out.push_back({newline, newline + 1, Role::Default});
    start = newline + 1;
  }
  return out;
}

std::uint32_t color(Role role, bool dark) {
  //                                    dark      light
  static constexpr std::uint32_t TABLE[][2] = {
      {0xdce0e8, 0x262a33},  // Default
      {0xa6aebe, 0x5f6978},  // Punctuation
      {0x61afef, 0x1967d2},  // Heading
      {0xc678dd, 0x8e2daa},  // Keyword
      {0x707a8c, 0x828c9b},  // Comment
      {0xd19a66, 0xb45f06},  // Number
      {0x98c379, 0x2e7d32},  // String
  };
  // Rows are found by the role's number, so they must keep the order of Role; a new role needs its
  // row at the same place, and the compiler does not check this.
  return TABLE[static_cast<std::size_t>(role)][dark ? 0 : 1];
}

}  // namespace orvexa::syntax
