#pragma once
// Where the lines of an editor's text start and how wide each is drawn, kept up to date
// edit by edit, so a frame finds and measures the lines it shows without a pass over the text.

#include "app/types.hpp"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace orvexa::ui {

// How wide the font draws each character, in pixels: a table by code point and one width for
// the rest. A carriage return takes no room, as the font's text drawing skips it.
struct Advances {
  std::span<const float> by_code_point;
  float fallback = 0;
  float scale = 1;

  float of(char32_t c) const {
    if (c == '\r') return 0;
    return (c < by_code_point.size() ? by_code_point[c] : fallback) * scale;
  }
  // The width of `part`, valid UTF-8 without a line break.
  float width(std::string_view part) const;

  friend bool operator==(const Advances& a, const Advances& b) {
    return a.by_code_point.data() == b.by_code_point.data() && a.by_code_point.size() == b.by_code_point.size() &&
           a.fallback == b.fallback && a.scale == b.scale;
  }
};

// The line break new lines take in `text`: CR LF once it holds one, else LF.
std::string_view line_break_of(std::string_view text);

class CodeLines {
 public:
  // Indexes `text` afresh.
  void rebuild(std::string_view text, const Advances& advances);
  // Follows `edit`, which has just turned the text this index was built for into `text`.
  void update(std::string_view text, const app::TextEdit& edit, const Advances& advances);

  std::size_t count() const { return starts_.size(); }
  std::size_t start(std::size_t line) const { return starts_[line]; }
  // Where the line ends, before its "\n".
  std::size_t end(std::size_t line, std::string_view text) const {
    return line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
  }
  // Where the caret stands at the line's end: before its "\n", or before the CR of its CR LF.
  std::size_t caret_end(std::size_t line, std::string_view text) const {
    const std::size_t e = end(line, text);
    return line + 1 < starts_.size() && e > start(line) && text[e - 1] == '\r' ? e - 1 : e;
  }
  // The line as it is drawn and coloured, with the CR of a CR LF.
  std::string_view line(std::size_t line, std::string_view text) const {
    return text.substr(start(line), end(line, text) - start(line));
  }
  // The line holding byte `offset`; a line's "\n" belongs to it.
  std::size_t line_of(std::size_t offset) const;
  float width(std::size_t line) const { return widths_[line]; }
  float widest() const { return widest_; }

  // How far from its line's start `offset` is drawn.
  float x_of(std::string_view text, std::size_t offset, const Advances& advances) const;
  // The character boundary of `line` nearest to `x` pixels from its start.
  std::size_t offset_at(std::string_view text, std::size_t line, float x, const Advances& advances) const;

 private:
  std::vector<std::size_t> starts_{0};
  std::vector<float> widths_{0.0f};
  float widest_ = 0;
};

}  // namespace orvexa::ui
