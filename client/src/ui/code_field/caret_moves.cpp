#include "ui/code_field/caret_moves.hpp"

#include "text/utf8.hpp"

namespace orvexa::ui {
namespace {

using text::is_continuation;

char32_t char_at(std::string_view text, std::size_t pos) { return text::decode_at(text, pos); }

// A word starts at `pos`: it follows a word-parting character and is none itself.
bool word_starts(std::string_view text, std::size_t pos) {
  if (pos == 0) return true;
  if (pos >= text.size()) return false;
  return parts_words(char_at(text, prev_char(text, pos))) && !parts_words(char_at(text, pos));
}

}  // namespace

bool parts_words(char32_t c) {
  switch (c) {
    case ' ': case '\t': case 0x3000: case ',': case ';': case '(': case ')': case '{': case '}':
    case '[': case ']': case '|': case '\n': case '\r':
      return true;
    default:
      return false;
  }
}

std::size_t next_char(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (splits_line_break(text, pos + 1)) return pos + 2;
  ++pos;
  while (pos < text.size() && is_continuation(text[pos])) ++pos;
  return pos;
}

std::size_t prev_char(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  if (splits_line_break(text, pos - 1)) return pos - 2;
  --pos;
  while (pos > 0 && is_continuation(text[pos])) --pos;
  return pos;
}

bool splits_line_break(std::string_view text, std::size_t pos) {
  return pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n';
}

std::size_t word_left(std::string_view text, std::size_t pos) {
  do {
    pos = prev_char(text, pos);
  } while (pos > 0 && !word_starts(text, pos));
  return pos;
}

std::size_t word_right(std::string_view text, std::size_t pos) {
  do {
    pos = next_char(text, pos);
  } while (pos < text.size() && !word_starts(text, pos));
  return pos;
}

Range word_at(std::string_view text, std::size_t pos) {
  const auto in_word = [&](std::size_t at) { return at < text.size() && !parts_words(char_at(text, at)); };
  std::size_t begin = pos;
  if (!in_word(begin)) {
    if (begin == 0 || !in_word(prev_char(text, begin))) return {pos, pos};
    begin = prev_char(text, begin);
  }
  std::size_t end = begin;
  while (begin > 0 && in_word(prev_char(text, begin))) begin = prev_char(text, begin);
  while (in_word(end)) end = next_char(text, end);
  return {begin, end};
}

}  // namespace orvexa::ui
