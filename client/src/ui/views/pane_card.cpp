/*
 * Frames one pane and routes what the pointer does in it. render_pane_card picks the border, opens
 * a child window and lets card_body draw the header, the search banner and the rows or an empty
 * hint. The row views only report into a RowResults, which card_body applies after the drawing. A
 * right click is answered by the row, the empty area or the folder behind the rows, and early
 * returns keep it from being answered twice.
 */
#include "ui/views/pane_card.hpp"

#include "ui/geometry.hpp"
#include "ui/views/details_table.hpp"
#include "ui/views/icon_grid.hpp"
#include "ui/views/pane_header.hpp"
#include "ui/views/row_results.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <string>

namespace orvexa::ui {
namespace {

using app::PaneSide;

constexpr float HINT_POINTS = 13;

struct Stroke {
  float width;
  theme::Color colour;
};

// A drag from the other pane hovering here outranks the active pane's accent. The pane the drag
// started in never gets the success colour.
Stroke card_stroke(const app::AppState& s, const ViewContext& ctx, PaneSide side, const app::Rect& area,
                   const theme::ThemePalette& p) {
  const auto& drag = s.overlays.drag;
  if (drag && drag->side != side && ctx.input.pointer && area.contains(*ctx.input.pointer)) {
    return {1.5f, p.success};
  }
  if (s.view.active_pane == side) return {1.5f, p.accent};
  return {1.0f, p.border};
}

void search_banner(app::OrvexaApp& app, std::size_t found, const theme::ThemePalette& p) {
  ImGui::AlignTextToFramePadding();
  ui::text("🔍 Search '" + app.state().search.filter_text + "' (" + std::to_string(found) + " found)",
           {theme::TextStyle::SmallStrong, p.accent_text});
  ImGui::SameLine();
  if (small_button("Exit Search")) app.leave_search();
  ImGui::Separator();
}

// An empty folder: a hint in the middle, and the area takes the clicks.
bool empty_area(app::OrvexaApp& app, PaneSide side, ImVec2 size, const theme::ThemePalette& p) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // ImGui asserts on an invisible button of zero size, so a collapsed area still gets 1 pixel each
  // way. Both mouse buttons are named because the default is the left one alone.
  ImGui::InvisibleButton("empty_rows", {std::max(1.0f, size.x), std::max(1.0f, size.y)},
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const char* hint = "Empty directory — right-click to Paste or Create";
  const TextLook look{.style = theme::TextStyle::Button, .color = p.muted, .size = HINT_POINTS};
  const ImVec2 extent = text_size(hint, look);
  // Drawn through the draw list rather than as an item, so the hover tests below still refer to
  // the invisible button.
  ImGui::GetWindowDrawList()->AddText(face(look), font_px(look),
                                      {min.x + (size.x - extent.x) / 2, min.y + (size.y - extent.y) / 2},
                                      theme::u32(p.muted), hint);
  note_item(ItemKind::Label, hint, true, false, p.muted);

  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    app.set_active_pane(side);
    app.close_context_menu();
  }
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    // A menu needs a place to open; without a valid mouse position the click only activates the
    // pane.
    if (ImGui::IsMousePosValid()) {
      app.open_space_context_menu(side, to_vec2(ImGui::GetMousePos()));
    } else {
      app.set_active_pane(side);
    }
    // True tells card_body that this right click is dealt with, so its own test further down does
    // not open the menu again.
    return true;
  }
  return false;
}

// The card's content; a context request ends it early.
void card_body(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const theme::ThemePalette& p) {
  const app::AppState& s = app.state();
  const app::ShownRows& rows = side == PaneSide::Remote ? s.remote.rows : s.local.rows;
  render_pane_header(app, ctx, side);
  ImGui::Separator();
  if (side == PaneSide::Remote && s.search.search_mode) search_banner(app, rows.size(), p);

  // Measured below the header and the banner, so a right click on those does not open the folder's
  // menu.
  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  const ImVec2 area_size = ImGui::GetContentRegionAvail();
  const app::Rect area{to_vec2(area_min), {area_min.x + area_size.x, area_min.y + area_size.y}};

  if (!rows.empty()) {
    // The rows change only when the next frame prepares them; what they ask for is applied
    // after they are drawn.
    RowResults results;
    if (s.view.grid_view) {
      render_icon_grid(app, ctx, side, rows, results);
    } else {
      render_details_table(app, ctx, side, rows, results);
    }
    // A context request goes first and drops any interaction of the same frame. The return
    // matters: the row lies inside `area`, so the test at the end would go on to ask for the
    // folder's menu as well.
    if (results.context) {
      app.open_row_context_menu(side, results.context->entry, results.context->pos);
      return;
    }
    if (results.interaction) {
      app.set_active_pane(side);
      app.close_context_menu();
      app.apply_row_interaction(side, *results.interaction);
    }
  } else if (empty_area(app, side, area_size, p)) {
    return;
  }

  // A right click below or between the rows opens the menu of the folder itself.
  if (ctx.input.pressed[static_cast<std::size_t>(app::PointerButton::Secondary)] && ctx.input.pointer &&
      area.contains(*ctx.input.pointer)) {
    app.open_space_context_menu(side, *ctx.input.pointer);
  }
}

}  // namespace

void render_pane_card(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, ImVec2 size) {
  const app::AppState& s = app.state();
  const auto p = theme::palette(s.view.theme);
  const float scale = theme::ui_scale();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const app::Rect allotted{to_vec2(pos), {pos.x + size.x, pos.y + size.y}};
  const Stroke stroke = card_stroke(s, ctx, side, allotted, p);

  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::vec4(p.card));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::vec4(stroke.colour));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8 * scale);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, stroke.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8 * scale, 8 * scale});
  ImGui::BeginChild(side == PaneSide::Remote ? "remote_card" : "local_card", size, true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // BeginChild has already taken these values; popping them here keeps the padding, border and
  // rounding away from child windows inside the card.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  card_body(app, ctx, side, p);
  ImGui::EndChild();

  const app::Rect rect{to_vec2(ImGui::GetItemRectMin()), to_vec2(ImGui::GetItemRectMax())};
  app.set_card_rect(side, rect);
  // A press on the header counts too. The context menu is looked up after card_body, which may
  // have opened or closed one on this same press.
  if (ctx.input.pressed[static_cast<std::size_t>(app::PointerButton::Primary)] && ctx.input.pointer &&
      rect.contains(*ctx.input.pointer) && !s.overlays.context_menu) {
    app.set_active_pane(side);
  }
}

}  // namespace orvexa::ui
