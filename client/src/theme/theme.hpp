#pragma once
// The widget look the two themes give the toolkit, and the text styles; `apply_theme` sets
// the style. The colours themselves are in palette.hpp.

#include "theme/palette.hpp"

#include <imgui.h>

#include <cstdint>

namespace orvexa::theme {

// A colour as the toolkit takes it.
inline ImU32 u32(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 vec4(Color c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// The look of one widget state: background stroke, foreground stroke, fills, and how far the
// widget grows when drawn in this state.
struct WidgetVisuals {
  float bg_stroke_width;
  Color bg_stroke;
  float fg_stroke_width;
  Color fg_stroke;
  Color fill;
  Color weak_fill;
  float expansion;
  float rounding;
};

struct Shadow {
  ImVec2 offset;
  float blur;
  float spread;
  Color color;
};

// Everything `apply_theme` sets, also for views that paint their own shapes (shadows, the
// strokes of widget states the toolkit has no colour for).
struct Visuals {
  bool dark_mode;
  Color text;
  WidgetVisuals noninteractive, inactive, hovered, active, open;
  Color selection_fill, selection_stroke;
  float selection_stroke_width;
  Color hyperlink, faint_bg, extreme_bg, code_bg, warn, error;
  float window_rounding;
  Shadow window_shadow;
  Color window_fill, window_stroke;
  float window_stroke_width;
  float menu_rounding;
  Color panel_fill;
  Shadow popup_shadow;
};

struct Spacing {
  ImVec2 item_spacing{8, 6};
  ImVec2 button_padding{10, 5};
  float interact_height = 26.0f;
  float window_margin = 16.0f;
  float menu_margin = 6.0f;
  float indent = 16.0f;
};

Visuals visuals(ThemeMode mode);

// The text styles, in the order their fonts sit in the atlas; Body is the default font.
// SmallStrong and Title are the bold faces at the small size and at 16 points; Code is the
// editor's monospace at 13.5 points; EntryGlyph holds only the icon grid's entry glyphs, at
// their size of 30 points.
enum class TextStyle : int {
  Body = 0,
  Heading,
  Button,
  Small,
  Monospace,
  Strong,
  SmallStrong,
  Title,
  Code,
  EntryGlyph,
  Count
};

// Size in points of each text style.
float text_size(TextStyle style);

// The bold face for text of `style`: SmallStrong for small text, Strong for the rest.
TextStyle strong_of(TextStyle style);

// The font of a text style in the current context (the default font when fonts were not loaded).
ImFont* font(TextStyle style);

// Pixels per point of the current context, read from the loaded body font.
float ui_scale();

// Builds the whole style of the theme and makes it the context's style.
void apply_theme(ImGuiContext& ctx, ThemeMode mode);

}  // namespace orvexa::theme
