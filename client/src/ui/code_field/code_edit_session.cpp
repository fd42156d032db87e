#include "ui/code_field/code_edit_session.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::ui {
namespace {

// `pos` within `text`, moved back to the start of the character or line break it falls in.
std::size_t caret_boundary(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  while (pos > 0 && pos < text.size() && text::is_continuation(text[pos])) --pos;
  return splits_line_break(text, pos) ? pos - 1 : pos;
}

Selection within(std::string_view text, Selection s) {
  return {caret_boundary(text, s.anchor), caret_boundary(text, s.caret)};
}

}  // namespace

void CodeEditSession::follow(const CodeText& text, const Advances& advances) {
  const bool same_text = following_ && text.revision == revision_ && text.revision != 0;
  if (same_text && advances == advances_) return;
  advances_ = advances;
  if (same_text) {
    // Drawn in another font or size: only the line widths change. (They only decide how far
    // the view scrolls sideways; every position is measured afresh in each frame.)
    lines_.rebuild(text.text, advances_);
    return;
  }
  take_afresh(text);
}

void CodeEditSession::take_afresh(const CodeText& text) {
  following_ = true;
  revision_ = text.revision;
  lines_.rebuild(text.text, advances_);
  read_only_ = std::memchr(text.text.data(), '\0', text.text.size()) != nullptr;
  selection_ = within(text.text, selection_);
  history_.clear();
  row_x_.reset();
}

std::string_view CodeEditSession::selected(const CodeText& text) const {
  return std::string_view(text.text).substr(selection_.begin(), selection_.end() - selection_.begin());
}

void CodeEditSession::move(const CodeText& text, Motion motion, Extend extend, std::size_t rows) {
  const std::string_view t = text.text;
  const Selection was = selection_;
  // Without Shift, a sideways move first drops the selection at the end it goes towards.
  const bool collapse = extend == Extend::No && !was.empty();
  std::size_t caret = was.caret;
  std::optional<float> row_x;
  switch (motion) {
    case Motion::CharLeft: caret = collapse ? was.begin() : prev_char(t, caret); break;
    case Motion::CharRight: caret = collapse ? was.end() : next_char(t, caret); break;
    case Motion::WordLeft: caret = collapse ? was.begin() : word_left(t, caret); break;
    case Motion::WordRight: caret = collapse ? was.end() : word_right(t, caret); break;
    case Motion::RowUp:
    case Motion::RowDown: {
      if (collapse) caret = motion == Motion::RowUp ? was.begin() : was.end();
      row_x = row_x_.value_or(lines_.x_of(t, caret, advances_));
      const std::size_t line = lines_.line_of(caret);
      const std::size_t target = motion == Motion::RowUp ? line - std::min(line, rows)
                                                          : std::min(line + rows, lines_.count() - 1);
      if (target != line) caret = lines_.offset_at(t, target, *row_x, advances_);
      break;
    }
    case Motion::LineStart: caret = lines_.start(lines_.line_of(caret)); break;
    case Motion::LineEnd: caret = lines_.caret_end(lines_.line_of(caret), t); break;
    case Motion::TextStart: caret = 0; break;
    case Motion::TextEnd: caret = t.size(); break;
  }
  selection_ = {extend == Extend::Yes ? was.anchor : caret, caret};
  row_x_ = row_x;
}

void CodeEditSession::place_caret(std::size_t pos, Extend extend) {
  selection_ = {extend == Extend::Yes ? selection_.anchor : pos, pos};
  row_x_.reset();
}

void CodeEditSession::select_all(const CodeText& text) {
  selection_ = {0, text.text.size()};
  row_x_.reset();
}

void CodeEditSession::select_word_at(const CodeText& text, std::size_t pos) {
  const Range word = word_at(text.text, pos);
  selection_ = {word.begin, word.end};
  row_x_.reset();
}

void CodeEditSession::select_line_at(const CodeText& text, std::size_t pos) {
  const std::size_t line = lines_.line_of(pos);
  selection_ = {lines_.start(line), line + 1 < lines_.count() ? lines_.start(line + 1) : text.text.size()};
  row_x_.reset();
}

void CodeEditSession::type(const CodeText& text, std::string_view chars) {
  if (chars.empty()) return;
  const Selection s = selection_;
  apply_and_record(text, {s.begin(), s.end() - s.begin(), std::string(chars)}, Selection::at(s.begin() + chars.size()));
}

void CodeEditSession::erase(const CodeText& text, Motion towards) {
  Selection range = selection_;
  if (range.empty()) {
    const Selection kept = selection_;
    move(text, towards, Extend::Yes);
    range = selection_;
    selection_ = kept;
    if (range.empty()) return;
  }
  apply_and_record(text, {range.begin(), range.end() - range.begin(), {}}, Selection::at(range.begin()));
}

void CodeEditSession::undo(const CodeText& text) {
  const auto move = history_.undo_move();
  if (move && apply(text, move->edit, move->selection)) history_.undone();
}

void CodeEditSession::redo(const CodeText& text) {
  const auto move = history_.redo_move();
  if (move && apply(text, move->edit, move->selection)) history_.redone();
}

void CodeEditSession::apply_and_record(const CodeText& text, const app::TextEdit& edit, Selection after) {
  if (read_only_ || !edit.fits(text.text)) return;
  std::string erased = text.text.substr(edit.offset, edit.erased);
  const Selection before = selection_;
  if (apply(text, edit, after)) history_.record(edit, std::move(erased), before, selection_);
}

bool CodeEditSession::apply(const CodeText& text, const app::TextEdit& edit, Selection after) {
  if (read_only_ || !edit.fits(text.text)) return false;
  const std::uint64_t revision = text.revision;
  const std::size_t expected_size = text.text.size() - edit.erased + edit.inserted.size();
  text.edit(edit);
  if (text.revision == revision) return false;
  if (text.text.size() != expected_size) {
    // The owner changed more than was asked: take the text as it now is.
    take_afresh(text);
    return false;
  }
  lines_.update(text.text, edit, advances_);
  revision_ = text.revision;
  // An edit can join a CR and a LF into a line break around the caret.
  selection_ = within(text.text, after);
  row_x_.reset();
  return true;
}

}  // namespace orvexa::ui
