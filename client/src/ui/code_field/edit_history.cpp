#include "ui/code_field/edit_history.hpp"

#include <utility>

namespace orvexa::ui {

void EditHistory::record(const app::TextEdit& edit, std::string erased, Selection before, Selection after) {
  for (const auto& step : undone_) bytes_ -= step.bytes();
  undone_.clear();
  done_.push_back({edit.offset, std::move(erased), edit.inserted, before, after});
  bytes_ += done_.back().bytes();
  // The newest step stays, however large.
  while (done_.size() > 1 && (done_.size() > MAX_STEPS || bytes_ > MAX_BYTES)) {
    bytes_ -= done_.front().bytes();
    done_.pop_front();
  }
}

std::optional<EditHistory::Move> EditHistory::undo_move() const {
  if (done_.empty()) return std::nullopt;
  const Step& step = done_.back();
  return Move{{step.offset, step.inserted.size(), step.erased}, step.before};
}

std::optional<EditHistory::Move> EditHistory::redo_move() const {
  if (undone_.empty()) return std::nullopt;
  const Step& step = undone_.back();
  return Move{{step.offset, step.erased.size(), step.inserted}, step.after};
}

void EditHistory::undone() {
  if (done_.empty()) return;
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
}

void EditHistory::redone() {
  if (undone_.empty()) return;
  done_.push_back(std::move(undone_.back()));
  undone_.pop_back();
}

void EditHistory::clear() {
  done_.clear();
  undone_.clear();
  bytes_ = 0;
}

}  // namespace orvexa::ui
