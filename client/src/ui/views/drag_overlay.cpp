/*
 * Paints two overlays straight onto ImGui's foreground draw list, above the windows: a label
 * beside the pointer during an internal drag, and a dimmed screen with a framed upload message.
 * Nothing is laid out as an ImGui item, so neither overlay moves the layout cursor or takes a
 * click.
 */
#include "ui/views/drag_overlay.hpp"

#include "app/drag.hpp"
#include "theme/theme.hpp"
#include "ui/geometry.hpp"

#include <imgui.h>

#include <cfloat>
#include <string>

namespace orvexa::ui {

void paint_drag_label(app::OrvexaApp& app, const ViewContext& ctx, const std::optional<app::DropTarget>& target) {
  const auto& drag = app.state().overlays.drag;
  if (!drag || !ctx.input.pointer) return;
  const ImVec2 pointer = to_imvec(*ctx.input.pointer);
  const float s = theme::ui_scale();
  const auto p = theme::palette(app.state().view.theme);
  // The box hangs 14 points below and to the right of the pointer, so it does not cover the spot
  // being aimed at. Its 260 by 28 points are fixed, whatever the length of the text.
  const ImVec2 min{pointer.x + 14 * s, pointer.y + 14 * s};
  const ImVec2 max{min.x + 260 * s, min.y + 28 * s};
  auto* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(min, max, theme::u32(app::drag_crosses_panes(*drag, target) ? p.success : p.accent), 6 * s);
  ImFont* font = theme::font(theme::TextStyle::Button);
  const float size = theme::text_size(theme::TextStyle::Button) * s;
  const auto text = app::drag_label_text(*drag, target);
  dl->AddText(font, size, {min.x + 10 * s, min.y + (max.y - min.y - size) / 2}, theme::u32(theme::WHITE),
              text.c_str());
}

void paint_desktop_drop_overlay(app::OrvexaApp& app, const ViewContext&) {
  const float s = theme::ui_scale();
  const auto p = theme::palette(app.state().view.theme);
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  auto* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled({0, 0}, screen, theme::u32(theme::BLACK.with_alpha(175)));
  const float inset = 60 * s;
  dl->AddRect({inset, inset}, {screen.x - inset, screen.y - inset}, theme::u32(p.accent), 16 * s, 0, 2.5f * s);

  // Two lines, each centred, the pair centred on the screen.
  const std::string lines[] = {"Drop files or folders to upload to", app.state().remote.dir.str()};
  ImFont* font = theme::font(theme::TextStyle::Heading);
  const float size = 22 * s;
  const float line_height = size;
  // At scale 1 on a screen 800 high, y starts at (800 - 44) / 2 = 378 and the second line follows
  // at 400.
  float y = (screen.y - 2 * line_height) / 2;
  for (const auto& line : lines) {
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str());
    dl->AddText(font, size, {(screen.x - extent.x) / 2, y}, theme::u32(theme::WHITE), line.c_str());
    y += line_height;
  }
}

}  // namespace orvexa::ui
