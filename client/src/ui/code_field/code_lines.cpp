#include "ui/code_field/code_lines.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::ui {
namespace {

// The next code point of `text` from `pos`, which it advances; ASCII without decoding.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return text::decode_at(text, pos);
}

// Where a "\n" at or after `from` and before `to` lies; `to` when there is none.
std::size_t next_line_break(std::string_view text, std::size_t from, std::size_t to) {
  const void* found = std::memchr(text.data() + from, '\n', to - from);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : to;
}

}  // namespace

std::string_view line_break_of(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

float Advances::width(std::string_view part) const {
  float w = 0;
  for (std::size_t pos = 0; pos < part.size();) w += of(next_code_point(part, pos));
  return w;
}

void CodeLines::rebuild(std::string_view text, const Advances& advances) {
  starts_.assign(1, 0);
  widths_.clear();
  for (std::size_t start = 0;;) {
    const std::size_t end = next_line_break(text, start, text.size());
    widths_.push_back(advances.width(text.substr(start, end - start)));
    if (end == text.size()) break;
    start = end + 1;
    starts_.push_back(start);
  }
  widest_ = *std::max_element(widths_.begin(), widths_.end());
}

void CodeLines::update(std::string_view text, const app::TextEdit& edit, const Advances& advances) {
  const std::size_t first = line_of(edit.offset);
  const std::size_t last = line_of(edit.offset + edit.erased);
  const auto delta = static_cast<std::ptrdiff_t>(edit.inserted.size()) - static_cast<std::ptrdiff_t>(edit.erased);

  // The lines from the first one touched to the end of the inserted text are new; the
  // text after it is the old one, moved by the change in length.
  std::vector<std::size_t> fresh;
  const std::size_t changed_end = edit.offset + edit.inserted.size();
  for (std::size_t at = next_line_break(text, starts_[first], changed_end); at < changed_end;
       at = next_line_break(text, at + 1, changed_end)) {
    fresh.push_back(at + 1);
  }
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                starts_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(first) + 1, fresh.begin(), fresh.end());
  for (std::size_t k = first + 1 + fresh.size(); k < starts_.size(); ++k) {
    starts_[k] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts_[k]) + delta);
  }

  const auto widths_begin = widths_.begin() + static_cast<std::ptrdiff_t>(first);
  const bool widest_gone = std::any_of(widths_begin, widths_begin + static_cast<std::ptrdiff_t>(last - first) + 1,
                                       [&](float w) { return w >= widest_; });
  widths_.erase(widths_begin, widths_begin + static_cast<std::ptrdiff_t>(last - first) + 1);
  std::vector<float> measured;
  for (std::size_t line = first; line <= first + fresh.size(); ++line) {
    measured.push_back(advances.width(this->line(line, text)));
  }
  widths_.insert(widths_.begin() + static_cast<std::ptrdiff_t>(first), measured.begin(), measured.end());
  widest_ = widest_gone ? *std::max_element(widths_.begin(), widths_.end())
                        : std::max(widest_, *std::max_element(measured.begin(), measured.end()));
}

std::size_t CodeLines::line_of(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

float CodeLines::x_of(std::string_view text, std::size_t offset, const Advances& advances) const {
  const std::size_t begin = start(line_of(offset));
  return advances.width(text.substr(begin, offset - begin));
}

std::size_t CodeLines::offset_at(std::string_view text, std::size_t line, float x, const Advances& advances) const {
  const std::string_view shown = text.substr(start(line), caret_end(line, text) - start(line));
  float left = 0;
  for (std::size_t pos = 0; pos < shown.size();) {
    const std::size_t at = pos;
    const float w = advances.of(next_code_point(shown, pos));
    if (x < left + w / 2) return start(line) + at;
    left += w;
  }
  return caret_end(line, text);
}

}  // namespace orvexa::ui
