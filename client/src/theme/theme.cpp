/*
 * Turns a theme's palette and the font atlas into what the user interface draws with. visuals maps
 * palette colours onto widget states, and apply_theme copies them, with sizes and spacing, into
 * the style of one toolkit context. text_size gives sizes in points, and ui_scale works back from
 * the Body font to pixels per point. font and ui_scale count on the atlas holding one font per
 * TextStyle in enumeration order. The fonts must therefore be added before apply_theme runs, or
 * the scale is taken as 1.
 */
#include "theme/theme.hpp"

#include <algorithm>
#include <cmath>

namespace orvexa::theme {
namespace {

constexpr Color c(std::uint32_t hex) { return Color::rgb(hex); }

// In points; apply_theme has it scaled with the style's other sizes.
constexpr float WIDGET_ROUNDING = 6.0f;

}  // namespace

Visuals visuals(ThemeMode mode) {
  const bool dark = mode == ThemeMode::Dark;
  const ThemePalette p = palette(mode);
  // The alpha is 110 of 255 (about 43%) in the dark theme and 36 (about 14%) in the light one.
  const Shadow shadow{{0, 8}, 24, 0, BLACK.with_alpha(dark ? 110 : 36)};
  // Arguments go by position, and swapped colours would still compile. apply_theme gives `fill` to
  // buttons and `weak` to input frames, so a pressed button is the solid `link` and a pressed
  // frame the translucent `accent_soft`.
  auto widget = [](float bgw, Color bg, float fgw, Color fg, Color fill, Color weak, float exp) {
    return WidgetVisuals{bgw, bg, fgw, fg, fill, weak, exp, WIDGET_ROUNDING};
  };
  return Visuals{
      .dark_mode = dark,
      .text = p.text,
      .noninteractive = widget(1.0f, p.border, 1.0f, p.text, p.card, p.surface, 0.0f),
      .inactive = widget(1.0f, p.border, 1.0f, p.text, p.widget, p.widget, 0.0f),
      .hovered = widget(1.0f, p.accent, 1.2f, p.text, p.hover, p.hover, 0.5f),
      .active = widget(1.5f, p.accent_bright, 1.5f, WHITE, p.link, p.accent_soft, 0.5f),
      .open = widget(1.0f, p.accent, 1.0f, p.text, p.card, p.hover, 0.0f),
      .selection_fill = p.selection_bg,
      .selection_stroke = p.accent,
      .selection_stroke_width = 1.0f,
      .hyperlink = p.accent_text,
      .faint_bg = dark ? c(0x0d192d) : c(0xf6fafd),
      .extreme_bg = p.input_bg,
      .code_bg = p.surface,
      .warn = p.warning,
      .error = p.danger,
      .window_rounding = 10.0f,
      .window_shadow = shadow,
      .window_fill = p.card,
      .window_stroke = p.border_hover,
      .window_stroke_width = 1.0f,
      .menu_rounding = 8.0f,
      .panel_fill = p.bg,
      .popup_shadow = shadow,
  };
}

// Sizes are in points, before scaling. The Body size is also ui_scale's divisor, so the fonts must
// be built from this same function: at a scale of 2 Body is 27 pixels, and 27 / 13.5 gives 2 back.
float text_size(TextStyle style) {
  switch (style) {
    case TextStyle::Heading: return 20.0f;
    case TextStyle::Body: return 13.5f;
    case TextStyle::Button: return 13.0f;
    case TextStyle::Small: return 11.5f;
    case TextStyle::Monospace: return 13.0f;
    case TextStyle::Strong: return 13.5f;
    case TextStyle::SmallStrong: return 11.5f;
    case TextStyle::Title: return 16.0f;
    case TextStyle::Code: return 13.5f;
    case TextStyle::EntryGlyph: return 30.0f;
    case TextStyle::Count: break;
  }
  return 13.5f;
}

// Styles other than the two small ones map to Strong, so a Heading of 20 points comes back as a
// style of 13.5.
TextStyle strong_of(TextStyle style) {
  return style == TextStyle::Small || style == TextStyle::SmallStrong ? TextStyle::SmallStrong : TextStyle::Strong;
}

ImFont* font(TextStyle style) {
  auto& fonts = ImGui::GetIO().Fonts->Fonts;
  const int index = static_cast<int>(style);
  // With fewer fonts than styles, an index could name the wrong font or none, so the current font
  // serves instead. `Count` itself is not a valid argument.
  if (fonts.Size < static_cast<int>(TextStyle::Count)) return ImGui::GetFont();
  return fonts[index];
}

float ui_scale() {
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (atlas.Fonts.Size < static_cast<int>(TextStyle::Count)) return 1.0f;
  const ImFont* body = atlas.Fonts[static_cast<int>(TextStyle::Body)];
  float size = body->FontSize;
  // Before the atlas is first built (the theme is applied before the first frame) the font has
  // no size yet; its configuration has.
  for (const ImFontConfig& cfg : atlas.ConfigData) {
    // Fonts merged into Body share its DstFont and are passed over. Once a size is found the first
    // condition fails, so later entries cannot replace it.
    if (size <= 0.0f && cfg.DstFont == body && !cfg.MergeMode) size = cfg.SizePixels;
  }
  return size > 0.0f ? size / text_size(TextStyle::Body) : 1.0f;
}

void apply_theme(ImGuiContext& ctx, ThemeMode mode) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // GetIO and GetStyle, and through them ui_scale, work on the current context, so `ctx` has to
  // stay current until the style is stored. The caller's context is put back at the end.
  ImGui::SetCurrentContext(&ctx);

  const ThemePalette p = palette(mode);
  const Visuals v = visuals(mode);
  const Spacing sp;

  // Rebuilt from the toolkit's default style and stock colours each time, so switching themes
  // leaves nothing of the previous one behind.
  ImGuiStyle style;
  if (v.dark_mode) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  // Writes to the local `style`, not yet to the context. Slots not named below, such as
  // ModalWindowDimBg, keep the stock colour chosen above.
  auto set = [&](ImGuiCol slot, Color col) { style.Colors[slot] = vec4(col); };
  set(ImGuiCol_Text, v.text);
  set(ImGuiCol_TextDisabled, p.muted);
  set(ImGuiCol_WindowBg, v.window_fill);
  set(ImGuiCol_ChildBg, Color{0, 0, 0, 0});
  set(ImGuiCol_PopupBg, v.window_fill);
  // The toolkit has one border colour for windows, frames and separators: the quiet and idle
  // widgets' stroke. Dialog frames paint `window_stroke` themselves.
  set(ImGuiCol_Border, v.inactive.bg_stroke);
  set(ImGuiCol_BorderShadow, Color{0, 0, 0, 0});
  set(ImGuiCol_FrameBg, v.extreme_bg);
  set(ImGuiCol_FrameBgHovered, v.hovered.weak_fill);
  set(ImGuiCol_FrameBgActive, v.active.weak_fill);
  set(ImGuiCol_TitleBg, p.panel);
  set(ImGuiCol_TitleBgActive, p.panel);
  set(ImGuiCol_TitleBgCollapsed, p.panel);
  set(ImGuiCol_MenuBarBg, p.panel);
  set(ImGuiCol_ScrollbarBg, Color{0, 0, 0, 0});
  set(ImGuiCol_ScrollbarGrab, v.inactive.fill);
  set(ImGuiCol_ScrollbarGrabHovered, v.hovered.fill);
  set(ImGuiCol_ScrollbarGrabActive, v.active.fill);
  set(ImGuiCol_CheckMark, p.accent);
  set(ImGuiCol_SliderGrab, p.accent);
  set(ImGuiCol_SliderGrabActive, p.accent_bright);
  set(ImGuiCol_Button, v.inactive.fill);
  set(ImGuiCol_ButtonHovered, v.hovered.fill);
  set(ImGuiCol_ButtonActive, v.active.fill);
  set(ImGuiCol_Header, v.selection_fill);
  set(ImGuiCol_HeaderHovered, v.hovered.fill);
  set(ImGuiCol_HeaderActive, v.active.fill);
  set(ImGuiCol_Separator, v.noninteractive.bg_stroke);
  set(ImGuiCol_SeparatorHovered, v.hovered.bg_stroke);
  set(ImGuiCol_SeparatorActive, v.active.bg_stroke);
  set(ImGuiCol_ResizeGrip, Color{0, 0, 0, 0});
  set(ImGuiCol_ResizeGripHovered, p.accent_soft);
  set(ImGuiCol_ResizeGripActive, p.accent);
  set(ImGuiCol_Tab, v.inactive.fill);
  set(ImGuiCol_TabHovered, v.hovered.fill);
  set(ImGuiCol_TabActive, v.open.fill);
  set(ImGuiCol_TabUnfocused, v.inactive.fill);
  set(ImGuiCol_TabUnfocusedActive, v.open.fill);
  set(ImGuiCol_PlotLines, p.accent);
  set(ImGuiCol_PlotHistogram, p.accent);
  set(ImGuiCol_TableHeaderBg, v.code_bg);
  set(ImGuiCol_TableBorderStrong, v.noninteractive.bg_stroke);
  set(ImGuiCol_TableBorderLight, v.noninteractive.bg_stroke);
  set(ImGuiCol_TableRowBg, Color{0, 0, 0, 0});
  set(ImGuiCol_TableRowBgAlt, v.faint_bg);
  set(ImGuiCol_TextSelectedBg, v.selection_fill);
  set(ImGuiCol_DragDropTarget, p.success);
  set(ImGuiCol_NavHighlight, p.accent);

  style.WindowRounding = v.window_rounding;
  style.WindowBorderSize = v.window_stroke_width;
  style.ChildRounding = WIDGET_ROUNDING;
  style.FrameRounding = WIDGET_ROUNDING;
  style.FrameBorderSize = v.inactive.bg_stroke_width;
  style.PopupRounding = v.menu_rounding;
  style.PopupBorderSize = 1.0f;
  style.GrabRounding = WIDGET_ROUNDING;
  style.TabRounding = WIDGET_ROUNDING;
  style.ScrollbarRounding = WIDGET_ROUNDING;

  style.ItemSpacing = sp.item_spacing;
  style.WindowPadding = {sp.window_margin, sp.window_margin};
  style.IndentSpacing = sp.indent;

  const float scale = ui_scale();
  // The sizes set so far are in points and are scaled here. `style` began from the defaults, so a
  // second call does not scale twice. FramePadding is set afterwards and multiplied by `scale` on
  // its own; set earlier, it would be rounded down to whole pixels.
  if (scale != 1.0f) style.ScaleAllSizes(scale);
  // Widgets are at least `interact_height` tall: the toolkit sizes frames from the padding, so
  // the vertical padding makes up the difference to the body text (unrounded, unlike the
  // toolkit's own scaling).
  style.FramePadding = {sp.button_padding.x * scale,
                        std::max(sp.button_padding.y, (sp.interact_height - text_size(TextStyle::Body)) / 2) * scale};
  ImGui::GetStyle() = style;

  ImGui::SetCurrentContext(previous);
}

}  // namespace orvexa::theme
