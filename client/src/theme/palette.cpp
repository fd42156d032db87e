/*
 * Holds the colour tables of the two themes and returns a copy of the one asked for.
 */
#include "theme/palette.hpp"

namespace orvexa::theme {
namespace {

constexpr Color c(std::uint32_t hex) { return Color::rgb(hex); }

// Fields must appear in the order ThemePalette declares them. One left out would still compile and
// be opaque black, Color's default, so a new colour needs a value in both tables. The 38 of
// `accent_soft` is an alpha out of 255, about 15%.
constexpr ThemePalette DARK{
    .bg = c(0x0a1424),
    .panel = c(0x0f1e36),
    .card = c(0x132440),
    .surface = c(0x0e1b31),
    .input_bg = c(0x0b1629),
    .widget = c(0x182d4e),
    .hover = c(0x1f3a62),
    .link = c(0x1494b6),
    .border = c(0x213758),
    .border_hover = c(0x325280),
    .accent = c(0x0eb0d6),
    .accent_bright = c(0x22ccee),
    .accent_soft = c(0x0eb0d6).with_alpha(38),
    .accent_text = c(0x38d4f0),
    .text = c(0xf0f5fc),
    .text_secondary = c(0xb8c8de),
    .muted = c(0x7a90ae),
    .success = c(0x2ecc8a),
    .warning = c(0xf5b441),
    .danger = c(0xf45c72),
    .danger_bg = c(0x4e1822),
    .folder = c(0x4cceee),
    .symlink = c(0x9cb0ff),
    .selection_bg = c(0x144262),
    .drop_bg = c(0x165242),
    .toast_bg = c(0x123652),
    .toast_error_bg = c(0x781e2a),
};

// `toast_bg` stays dark here and equals `text`, so a toast written in this theme's `text` colour
// could not be read.
constexpr ThemePalette LIGHT{
    .bg = c(0xf3f7fb),
    .panel = c(0xe9f0f8),
    .card = c(0xffffff),
    .surface = c(0xf0f5fa),
    .input_bg = c(0xffffff),
    .widget = c(0xecf2f9),
    .hover = c(0xdce8f5),
    .link = c(0x0ea5ce),
    .border = c(0xd1ddea),
    .border_hover = c(0xa8bdd4),
    .accent = c(0x0692b8),
    .accent_bright = c(0x0ea8d2),
    .accent_soft = c(0x0692b8).with_alpha(28),
    .accent_text = c(0x047698),
    .text = c(0x0f1e36),
    .text_secondary = c(0x384c68),
    .muted = c(0x687c96),
    .success = c(0x109460),
    .warning = c(0xc67a0e),
    .danger = c(0xd42e48),
    .danger_bg = c(0xfdecef),
    .folder = c(0x047a9e),
    .symlink = c(0x5e48bc),
    .selection_bg = c(0xd0ecf6),
    .drop_bg = c(0xccf2e0),
    .toast_bg = c(0x0f1e36),
    .toast_error_bg = c(0xb02438),
};

}  // namespace

// A mode other than Light gives the dark table.
ThemePalette palette(ThemeMode mode) { return mode == ThemeMode::Light ? LIGHT : DARK; }

}  // namespace orvexa::theme
