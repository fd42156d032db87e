#pragma once
// Screen points and rectangles as the controller sees them; the window layer converts from
// the toolkit's own vectors.

namespace orvexa::app {

struct Vec2 {
  float x = 0;
  float y = 0;

  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A screen rectangle; its edges count as inside.
struct Rect {
  Vec2 min;
  Vec2 max;

  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace orvexa::app
