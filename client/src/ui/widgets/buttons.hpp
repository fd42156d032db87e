#pragma once
// The clickable widgets: buttons, selectable labels, links and check boxes. Each notes itself
// in the item log under its label (without an "##id" suffix) and takes an optional tooltip.

#include "theme/palette.hpp"
#include "theme/theme.hpp"
#include "ui/widgets/text.hpp"

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvexa::ui {

struct ButtonLook {
  std::optional<theme::Color> fill{};    // none: the theme's idle button, drawn by the toolkit
  std::optional<theme::Color> text{};    // the caption's colour
  std::optional<theme::Color> stroke{};  // with a fill only
  float rounding = 6.0f;                 // points, with a fill only
  ImVec2 min_size{0, 0};                 // points
  TextLook label{theme::TextStyle::Button};  // the caption's style, with a fill only
  bool small = false;                    // the toolkit's small button, without a fill
};

// A button; a disabled one is drawn faded and never clicks. True when clicked.
bool button(const char* label, const ButtonLook& look = {}, const char* tooltip = nullptr, bool enabled = true);
bool small_button(const char* label, const char* tooltip = nullptr, bool enabled = true);

// A label that can be shown selected and clicked; as wide as its text, or at most `max_width`
// pixels when that is positive: a longer label then ends in "…" and shows itself whole as
// the tooltip when none is given.
bool selectable(const char* label, bool selected, const TextLook& look = {}, const char* tooltip = nullptr,
                float max_width = 0.0f);

// Text that acts as a link: underlined under the pointer, true when clicked.
bool link(const char* label, const TextLook& look);
// A link that opens `url` in the web browser.
void hyperlink(std::string_view text, const std::string& url, const TextLook& look);

// A check box showing `value`; the new value when the user changed it.
std::optional<bool> check_box(const char* label, bool value);

// Widths, measured the way the widgets above draw.
float button_width(const char* label, bool small = false);
float button_width(const char* label, const ButtonLook& look);
float selectable_width(const char* label, theme::TextStyle style = theme::TextStyle::Body);

}  // namespace orvexa::ui
