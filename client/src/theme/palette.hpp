#pragma once
// The two themes' named colours. Views take colours from `palette(theme)` every frame; the
// window toolkit's style is built from them in theme.hpp.

#include <cstdint>

namespace orvexa::theme {

enum class ThemeMode : std::uint8_t { Dark = 0, Light = 1 };

// Straight (not premultiplied) RGBA, which is what the toolkit takes.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  static constexpr Color rgb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
  }
  constexpr Color with_alpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }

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

}  // namespace orvexa::theme
