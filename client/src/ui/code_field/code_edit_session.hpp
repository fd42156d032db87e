#pragma once
// One editor field's editing, without the window: the caret and selection, the undo history,
// the line index of the text, and what each key and click does to them. The text belongs to
// the field's owner and changes only through the owner's edit operation, so the field never
// holds a copy of it.

#include "app/types.hpp"
#include "ui/code_field/caret_moves.hpp"
#include "ui/code_field/code_lines.hpp"
#include "ui/code_field/edit_history.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::ui {

// The text a field shows and edits, as its owner holds it.
struct CodeText {
  const std::string& text;
  // Changes whenever `text` does, never back to an earlier value; 0 names no version, so
  // such a text is taken afresh every frame.
  const std::uint64_t& revision;
  // Asks the owner to apply an edit to `text`; the owner may refuse it.
  std::function<void(const app::TextEdit&)> edit;
};

enum class Motion { CharLeft, CharRight, WordLeft, WordRight, RowUp, RowDown, LineStart, LineEnd, TextStart, TextEnd };
// Whether a caret move takes the selection along (Shift held) or leaves nothing selected.
enum class Extend { No, Yes };

class CodeEditSession {
 public:
  // Catches up with the text and with how its characters are drawn. After an edit of this
  // session there is nothing to do; after any other change of the text its lines are indexed
  // afresh, the selection is kept within it and the undo history, which belongs to another
  // text, is dropped.
  void follow(const CodeText& text, const Advances& advances);

  const CodeLines& lines() const { return lines_; }
  const Selection& selection() const { return selection_; }
  const Advances& advances() const { return advances_; }
  // A text holding a NUL byte is binary data in a text's clothes: it is shown, never edited.
  bool read_only() const { return read_only_; }
  std::string_view selected(const CodeText& text) const;

  // RowUp and RowDown go `rows` lines, keeping to the x where a run of them started.
  void move(const CodeText& text, Motion motion, Extend extend, std::size_t rows = 1);
  void place_caret(std::size_t pos, Extend extend);
  void select_all(const CodeText& text);
  void select_word_at(const CodeText& text, std::size_t pos);
  // The line holding `pos` with its "\n".
  void select_line_at(const CodeText& text, std::size_t pos);

  // Edits, each through the owner; none on a read-only text.
  // Puts `chars` (valid UTF-8) in place of the selection.
  void type(const CodeText& text, std::string_view chars);
  // Erases the selection, or else from the caret to where `towards` would move it.
  void erase(const CodeText& text, Motion towards);
  void undo(const CodeText& text);
  void redo(const CodeText& text);

 private:
  // Applies `edit` through the owner; true when it took it, as this session expected.
  bool apply(const CodeText& text, const app::TextEdit& edit, Selection after);
  void apply_and_record(const CodeText& text, const app::TextEdit& edit, Selection after);
  void take_afresh(const CodeText& text);

  bool following_ = false;
  std::uint64_t revision_ = 0;
  Advances advances_;
  CodeLines lines_;
  Selection selection_;
  EditHistory history_;
  std::optional<float> row_x_;  // the x a run of up and down moves keeps to
  bool read_only_ = false;
};

}  // namespace orvexa::ui
