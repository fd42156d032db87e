#pragma once
// A framed group: fill, stroke, corner radius and inner margins around what is drawn inside
// it, sized by that content; and the soft shadow the toolkit does not draw.

#include "theme/palette.hpp"

#include <imgui.h>

struct ImGuiWindow;

#include <optional>

namespace orvexa::ui {

struct FrameLook {
  std::optional<theme::Color> fill{};
  std::optional<theme::Color> stroke{};
  float stroke_width = 1.0f;
  float rounding = 0.0f;         // points
  ImVec2 margin_x{0, 0};         // left, right (points)
  ImVec2 margin_y{0, 0};         // top, bottom (points)
  std::optional<float> width{};  // outer width in pixels; fits the content when none
};

// Content drawn while the frame lives sits inside the margins; the fill and stroke are
// painted behind it when it goes, once its size is known. Frames nest.
class Frame {
 public:
  explicit Frame(const FrameLook& look);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // The width left for content inside the margins (pixels).
  float inner_width() const { return inner_width_; }

 private:
  FrameLook look_;
  ImDrawListSplitter splitter_;
  ImVec2 start_;
  float inner_width_ = 0.0f;
};

// A soft shadow under a rounded rectangle from `min` to `max`, moved by `offset` and spread
// over `blur` pixels; `color` is its darkest.
void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset, float blur,
                  theme::Color color);

struct ShadowLook {
  float rounding = 0;  // points
  ImVec2 offset{};     // points
  float blur = 0;      // points
  theme::Color color;
};

// The toolkit draws no window shadows: a see-through window named `layer_id`, placed right
// behind `window` (over everything under it), paints one. Call after `window` has ended.
void paint_window_shadow(ImGuiWindow* window, const char* layer_id, const ShadowLook& look);

}  // namespace orvexa::ui
