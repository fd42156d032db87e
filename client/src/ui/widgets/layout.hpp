#pragma once
// Sizes and placement: points to pixels, gaps, separators inside a row, and rows laid out from
// their right edge.

#include "theme/palette.hpp"

namespace orvexa::ui {

// Pixels of `points` in the current window.
float px(float points);

// An empty vertical gap.
void space(float points);

// A separator between two items of a row (call between them).
void vertical_separator();
// A vertical separator at the cursor, for right-to-left rows.
void vertical_separator_here();
float separator_width();

// Places the items of the rest of a row from its right edge leftwards, each vertically
// centred on the row: call `next(width)` before drawing each item.
class RightToLeft {
 public:
  RightToLeft();
  void next(float width);
  // Where the leftmost item placed so far starts.
  float left() const { return right_; }

 private:
  float right_;
  float row_y_;
  bool first_ = true;
};

// The colour `t` of the way from `a` to `b`.
theme::Color mix(theme::Color a, theme::Color b, float t);

}  // namespace orvexa::ui
