#pragma once
// The two themes: their named colours, the widget look they give the toolkit, and the text
// styles. Views take colours from `palette(theme)` every frame; `apply_theme` sets the style.

#include <imgui.h>

#include <cstdint>
#include <filesystem>

namespace orvexa::theme {

enum class ThemeMode : std::uint8_t { Dark = 0, Light = 1 };

// Straight (not premultiplied) RGBA, which is what the toolkit takes.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  static constexpr Color rgb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
  }
  constexpr Color with_alpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
  ImU32 u32() const { return IM_COL32(r, g, b, a); }
  ImVec4 vec4() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

  friend constexpr bool operator==(Color, Color) = default;
};

inline constexpr Color WHITE{255, 255, 255, 255};
inline constexpr Color BLACK{0, 0, 0, 255};

// The 27 named colours of a theme, in slot order. Only `accent_soft` is translucent.
struct ThemePalette {
  Color bg, panel, card, surface, input_bg, widget, hover, link, border, border_hover, accent,
      accent_bright, accent_soft, accent_text, text, text_secondary, muted, success, warning, danger,
      danger_bg, folder, symlink, selection_bg, drop_bg, toast_bg, toast_error_bg;
};

ThemePalette palette(ThemeMode mode);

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
enum class TextStyle : int { Body = 0, Heading, Button, Small, Monospace, Strong, Count };

// Size in points of each text style.
float text_size(TextStyle style);

// Adds the text styles' fonts to the atlas, rasterised for `scale` pixels per point: DejaVu
// Sans (regular and bold) and DejaVu Sans Mono, each merged with Symbola for symbols and emoji.
// A missing font file falls back to the toolkit's built-in font; it never fails.
void load_fonts(ImFontAtlas& atlas, float scale, const std::filesystem::path& font_dir);

// The font of a text style in the current context (the default font when fonts were not loaded).
ImFont* font(TextStyle style);

// Pixels per point of the current context, read from the loaded body font.
float ui_scale();

// Builds the whole style of the theme and makes it the context's style.
void apply_theme(ImGuiContext& ctx, ThemeMode mode);

}  // namespace orvexa::theme
