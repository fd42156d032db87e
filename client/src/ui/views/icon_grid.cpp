/*
 * Lays a pane's rows out as equal cells, left to right and then down, inside a child window of its
 * own. For each row a hit area is placed first, the row's interaction is collected into the
 * caller's RowResults, the row is offered as a drop target, and only then is the cell painted over
 * that area through the draw list. The size constants are points and are multiplied by the UI
 * scale before they reach ImGui.
 */
#include "ui/views/icon_grid.hpp"

#include "app/display.hpp"
#include "app/selection.hpp"
#include "text/utf8.hpp"
#include "ui/geometry.hpp"
#include "ui/views/row_interaction.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orvexa::ui {
namespace {

using app::FileEntry;
using app::PaneSide;

// Points. The content area is held at exactly this size inside the frame's margins.
constexpr float CONTENT_W = 122, CONTENT_H = 98;
constexpr float MARGIN = 8;
// 122 + 2 * 8 = 138 points wide and 98 + 2 * 8 = 114 points high.
constexpr float CELL_W = CONTENT_W + 2 * MARGIN, CELL_H = CONTENT_H + 2 * MARGIN;
constexpr float SPACING = 10;
constexpr float ROUNDING = 10;
constexpr float GLYPH_SIZE = 30;
constexpr float GLYPH_GAP = 4;
constexpr std::size_t NAME_LENGTH = 15;

struct CellLook {
  theme::Color stroke;
  float stroke_width;
  theme::Color fill;
};

// The drop target wins over the selection, so a selected folder still shows that it would take the
// drop.
CellLook cell_look(bool drop_target, bool selected, const theme::ThemePalette& p) {
  if (drop_target) return {p.success, 1.5f, p.drop_bg};
  if (selected) return {p.accent, 1.5f, p.selection_bg};
  return {p.border, 1.0f, p.surface};
}

// One line of text centred in [left, right] at `y`; returns its rectangle.
app::Rect centred_text(ImDrawList* dl, ImFont* font, float size, float left, float right, float y,
                       const std::string& text, theme::Color colour) {
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
  // Text wider than the span starts at `left` and loses its end to the clip rectangle, instead of
  // spilling over both edges.
  const float x = left + std::max(0.0f, (right - left - extent.x) / 2);
  dl->PushClipRect({left, y}, {right, y + extent.y}, true);
  dl->AddText(font, size, {x, y}, theme::u32(colour), text.c_str());
  dl->PopClipRect();
  // This is the text's full extent, which may reach past `right` when the drawing was clipped.
  // paint_cell stacks the next line on its lower edge.
  return {{x, y}, {x + extent.x, y + extent.y}};
}

void paint_cell(const FileEntry& e, ImVec2 min, const CellLook& look, const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  const ImVec2 max{min.x + CELL_W * s, min.y + CELL_H * s};
  auto* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, theme::u32(look.fill), ROUNDING * s);
  dl->AddRect(min, max, theme::u32(look.stroke), ROUNDING * s, 0, look.stroke_width);

  const bool folder = e.kind == protocol::EntryKind::Directory;
  const float left = min.x + MARGIN * s;
  const float right = max.x - MARGIN * s;
  ImFont* glyph_font = theme::font(theme::TextStyle::EntryGlyph);
  ImFont* small = theme::font(theme::TextStyle::Small);
  const std::string glyph(app::entry_icon(e));
  // The three lines sit in the middle of the content area, so a cell is not empty below.
  const float lines = glyph_font->CalcTextSizeA(GLYPH_SIZE * s, FLT_MAX, 0, glyph.c_str()).y + GLYPH_GAP * s +
                      2 * small->FontSize;
  float y = min.y + MARGIN * s + std::max(0.0f, (CONTENT_H * s - lines) / 2);

  y = centred_text(dl, glyph_font, GLYPH_SIZE * s, left, right, y, glyph, p.text).max.y + GLYPH_GAP * s;

  const std::string name = app::truncate_name(text::one_line(e.name), NAME_LENGTH);
  const app::Rect name_rect = centred_text(dl, small, small->FontSize, left, right, y, name,
                                           folder ? p.folder : p.text);
  // The whole name, also when it was not shortened.
  if (ImGui::IsMouseHoveringRect(to_imvec(name_rect.min), to_imvec(name_rect.max))) {
    // The name goes in as an argument, since a percent sign inside it would otherwise be read as a
    // format.
    ImGui::SetTooltip("%s", e.name.c_str());
  }
  y = name_rect.max.y;

  const std::string second = folder ? std::string("Folder") : protocol::format_size(e.size);
  centred_text(dl, small, small->FontSize, left, right, y, second, p.muted);
}

void cell(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const app::ShownRows& rows,
          std::size_t i, RowResults& results, const theme::ThemePalette& p) {
  const FileEntry& e = rows[i];
  const float s = theme::ui_scale();
  // Read before the hit area is added, which moves the cursor on; the cell is painted from this
  // corner.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size{CELL_W * s, CELL_H * s};

  // The cells share the label "cell", so the row index keeps their IDs apart.
  ImGui::PushID(static_cast<int>(i));
  row_hit_area("cell", size);
  ImGui::PopID();
  const app::Rect rect{to_vec2(min), {min.x + size.x, min.y + size.y}};
  take_row_interaction(app, ctx, side, rows, i, results);
  // Tested before the cell is painted, so the folder under the pointer shows as the target now.
  app.offer_drop_target(side, e, rect, ctx.input.pointer);

  const app::AppState& state = app.state();
  const auto& drop = state.overlays.drop_target;
  const bool drop_target = drop && drop->folder == app::pane_path(side, e) && e.kind == protocol::EntryKind::Directory;
  const bool selected = row_selected(state, side, e);
  const CellLook look = cell_look(drop_target, selected, p);
  paint_cell(e, min, look, p);
  note_item(ItemKind::Selectable, e.name, true, selected, std::nullopt, look.fill);
}

}  // namespace

int icon_grid_columns(float width) {
  // n cells and n - 1 gaps: n * CELL_W + (n - 1) * SPACING <= width.
  const float fit = std::floor((width + SPACING) / (CELL_W + SPACING));
  // A width of 440 points gives floor(450 / 148) = 3, and 3 * 138 + 2 * 10 = 434 fits. At 100
  // points the quotient is 0; the minimum of 1 also keeps the modulo in render_icon_grid from
  // dividing by zero.
  return std::max(1, static_cast<int>(fit));
}

void render_icon_grid(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const app::ShownRows& rows,
                      RowResults& results) {
  const auto p = theme::palette(app.state().view.theme);
  const float s = theme::ui_scale();
  ImGui::PushID(side == PaneSide::Remote ? "remote" : "local");
  ImGui::BeginChild("icon_grid");
  // Measured inside the child and divided by the scale, because icon_grid_columns works in points.
  const int columns = icon_grid_columns(ImGui::GetContentRegionAvail().x / s);
  // SameLine and line breaks take their gap from ItemSpacing, so it must equal the SPACING that
  // the column count was worked out with.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {SPACING * s, SPACING * s});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With 3 columns, cells 0, 3 and 6 each start a new line.
    if (i % static_cast<std::size_t>(columns) != 0) ImGui::SameLine();
    cell(app, ctx, side, rows, i, results, p);
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace orvexa::ui
