#pragma once
// The editor's syntax colours: a small line-based tokenizer (comments, strings, numbers,
// identifiers with a keyword list per language, white space, punctuation) plus whole-line
// rules for configuration sections and Markdown headings and fences. No state is carried
// from one line to the next, so a view may colour only the lines it shows.

#include "syntax/language.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvexa::syntax {

// What a piece of text is, which decides its colour.
enum class Role : std::uint8_t { Default, Punctuation, Heading, Keyword, Comment, Number, String };

// Bytes [begin, end) of the highlighted text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  Role role = Role::Default;

  friend bool operator==(const Span&, const Span&) = default;
};

// Appends the spans of one line (without its "\n"), offsets counted from `base`. Every byte
// of the line is in exactly one span, in order; each token is its own span.
void highlight_line(Language language, std::string_view line, std::size_t base, std::vector<Span>& out);

// The spans of a whole text: each line's spans, and a Default span for every "\n" between
// lines. Plain Text is one Default span; an empty text has none. The spans cover `code`
// exactly, so positions in the text map one to one onto them.
std::vector<Span> highlight_code(std::string_view code, Language language);

// The colour of a role as 0xRRGGBB, fully opaque, for the dark or the light theme.
std::uint32_t color(Role role, bool dark);

}  // namespace orvexa::syntax
