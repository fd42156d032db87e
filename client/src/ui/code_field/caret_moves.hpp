#pragma once
// Where the caret goes in an editor's text by character and by word. Positions are byte
// offsets on code point boundaries of valid UTF-8.

#include <cstddef>
#include <string_view>

namespace orvexa::ui {

// The caret and the selection it ends; nothing is selected while both ends are one.
struct Selection {
  std::size_t anchor = 0;  // where the selection was started
  std::size_t caret = 0;

  std::size_t begin() const { return anchor < caret ? anchor : caret; }
  std::size_t end() const { return anchor < caret ? caret : anchor; }
  bool empty() const { return anchor == caret; }
  static Selection at(std::size_t pos) { return {pos, pos}; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

// Blanks and the brackets and marks that part words; a word is a run of anything else.
bool parts_words(char32_t c);

// A CR LF pair is one line break: these step over it whole.
std::size_t next_char(std::string_view text, std::size_t pos);
std::size_t prev_char(std::string_view text, std::size_t pos);
// Whether `pos` falls between the CR and the LF of a line break, where no caret stands.
bool splits_line_break(std::string_view text, std::size_t pos);

// The start of the word at or before `pos`, as Ctrl+Left goes.
std::size_t word_left(std::string_view text, std::size_t pos);
// The start of the next word after `pos`, as Ctrl+Right goes.
std::size_t word_right(std::string_view text, std::size_t pos);

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};
// The word touching `pos` (the one it starts, else the one it ends); the empty range at
// `pos` when it touches none.
Range word_at(std::string_view text, std::size_t pos);

}  // namespace orvexa::ui
