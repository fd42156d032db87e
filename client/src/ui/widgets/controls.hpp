#pragma once
// Small drawing pieces the views share: text in a theme text style at any size and colour,
// buttons with a fill of their own, framed areas, and gaps. Sizes are in points; the pieces
// scale them to the window's pixels.

#include "theme/palette.hpp"
#include "theme/theme.hpp"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace orvexa::ui::widgets {

// Pixels of `points` in the current window.
float px(float points);

// An empty vertical gap.
void space(float points);

struct TextLook {
  theme::TextStyle style = theme::TextStyle::Body;
  theme::Color color = theme::WHITE;
  bool strong = false;                // the bold face at the style's size
  std::optional<float> size{};        // points; the style's own size when none
};

ImVec2 text_size(std::string_view text, const TextLook& look, float wrap_width = 0.0f);
// One text item; wraps at `wrap_width` pixels when that is positive.
void text(std::string_view text, const TextLook& look, float wrap_width = 0.0f);

struct ButtonLook {
  theme::Color fill;
  theme::Color text = theme::WHITE;
  std::optional<theme::Color> stroke{};
  float rounding = 6.0f;      // points
  ImVec2 min_size{0, 0};      // points
  TextLook label{theme::TextStyle::Button};
};

// A button drawn in its own fill; a disabled one is drawn faded and never clicks. The label
// may carry an "##id" suffix. Noted in the item log under its label.
bool filled_button(const char* label, const ButtonLook& look, bool enabled = true);

// A toolkit button in its default look, noted in the item log.
bool button(const char* label);
bool small_button(const char* label);

// Text that acts as a link: underlined under the pointer, true when clicked.
bool link(const char* label, const TextLook& look);

// Shows `tip` while the last item is hovered.
void hover_text(const char* tip);

struct FrameLook {
  std::optional<theme::Color> fill{};
  std::optional<theme::Color> stroke{};
  float rounding = 0.0f;        // points
  ImVec2 margin_x{0, 0};        // left, right (points)
  ImVec2 margin_y{0, 0};        // top, bottom (points)
  std::optional<float> width{}; // outer width in pixels; fits the content when none
};

// A framed group: content drawn between begin_frame and end_frame sits inside the margins, and
// the fill and stroke are painted behind it once its size is known. Frames nest.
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

// The colour halfway (or `t` of the way) from `a` to `b`.
theme::Color mix(theme::Color a, theme::Color b, float t);

}  // namespace orvexa::ui::widgets
