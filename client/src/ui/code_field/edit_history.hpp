#pragma once
// The undo and redo steps of an editor field: each edit with the text it erased and where
// the caret and selection stood before and after it. The oldest steps go first when the
// history holds too many or too much text.

#include "app/types.hpp"
#include "ui/code_field/caret_moves.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::ui {

class EditHistory {
 public:
  static constexpr std::size_t MAX_STEPS = 1000;
  static constexpr std::size_t MAX_BYTES = 16 << 20;

  // One way through a step: the edit to make and the selection after it.
  struct Move {
    app::TextEdit edit;
    Selection selection;
  };

  // Records `edit`, which erased `erased` and moved the selection from `before` to `after`;
  // what was undone can no longer be redone.
  void record(const app::TextEdit& edit, std::string erased, Selection before, Selection after);
  // The way back through the last step, and forth through the last undone one.
  std::optional<Move> undo_move() const;
  std::optional<Move> redo_move() const;
  // Called once the move has been made.
  void undone();
  void redone();
  void clear();

 private:
  struct Step {
    std::size_t offset = 0;
    std::string erased;
    std::string inserted;
    Selection before;
    Selection after;
    std::size_t bytes() const { return erased.size() + inserted.size(); }
  };

  std::deque<Step> done_;
  std::vector<Step> undone_;
  std::size_t bytes_ = 0;  // held by both
};

}  // namespace orvexa::ui
