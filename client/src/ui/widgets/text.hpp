#pragma once
// Text in a theme text style at any size and colour, and its measure.

#include "theme/palette.hpp"
#include "theme/theme.hpp"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace orvexa::ui {

struct TextLook {
  theme::TextStyle style = theme::TextStyle::Body;
  std::optional<theme::Color> color{};  // the current text colour when none
  bool strong = false;                  // the bold face at the style's size
  std::optional<float> size{};          // points; the style's own size when none
};

// The face and pixel size a look draws with.
ImFont* face(const TextLook& look);
float font_px(const TextLook& look);

ImVec2 text_size(std::string_view text, const TextLook& look = {}, float wrap_width = 0.0f);
float text_width(std::string_view text, theme::TextStyle style = theme::TextStyle::Body);

// One text item on the row's text line, noted in the item log as a label; wraps at
// `wrap_width` pixels when that is positive.
void text(std::string_view text, const TextLook& look = {}, float wrap_width = 0.0f);

// One line of text at most `max_width` pixels wide: a longer one ends in "…" and shows its
// whole text as a tooltip. Noted in the item log under the whole text.
void text_within(std::string_view text, const TextLook& look, float max_width);

// Pushes a look's font and colour for the scope, for text the toolkit draws itself.
class TextScope {
 public:
  explicit TextScope(const TextLook& look);
  ~TextScope();
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  bool color_;
};

}  // namespace orvexa::ui
