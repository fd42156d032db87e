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

Stroke card_stroke(const app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const app::Rect& area,
                   const theme::ThemePalette& p) {
  if (app.drag && app.drag->side != side && ctx.input.pointer && area.contains(*ctx.input.pointer)) {
    return {1.5f, p.success};
  }
  if (app.active_pane == side) return {1.5f, p.accent};
  return {1.0f, p.border};
}

void open_context_menu(app::OrvexaApp& app, PaneSide side, std::optional<app::FileEntry> entry, app::Vec2 pos) {
  app.context_menu = app::ContextMenu{std::move(entry), pos, side};
}

// The context request of a row: a row outside the selection becomes the selection.
void apply_context_request(app::OrvexaApp& app, PaneSide side, const ContextRequest& request) {
  app.active_pane = side;
  if (side == PaneSide::Remote) {
    if (!app.remote_selection.contains(request.entry.path)) {
      app.remote_selection = {request.entry.path};
    }
  } else {
    const auto local = request.entry.path.to_native();
    if (!app.local_selection.contains(local)) app.local_selection = {local};
  }
  open_context_menu(app, side, request.entry, request.pos);
}

void search_banner(app::OrvexaApp& app, std::size_t found, const theme::ThemePalette& p) {
  ImGui::AlignTextToFramePadding();
  label("🔍 Search '" + app.filter_text + "' (" + std::to_string(found) + " found)",
        {theme::TextStyle::Small, p.accent_text});
  ImGui::SameLine();
  if (small_button("Exit Search")) app.leave_search();
  ImGui::Separator();
}

// An empty folder: a hint in the middle, and the area takes the clicks.
bool empty_area(app::OrvexaApp& app, PaneSide side, ImVec2 size, const theme::ThemePalette& p) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("empty_rows", {std::max(1.0f, size.x), std::max(1.0f, size.y)},
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const char* hint = "Empty directory — right-click to Paste or Create";
  ImFont* font = theme::font(theme::TextStyle::Button);
  const float px = HINT_POINTS * theme::ui_scale();
  const ImVec2 extent = font->CalcTextSizeA(px, FLT_MAX, 0, hint);
  ImGui::GetWindowDrawList()->AddText(font, px, {min.x + (size.x - extent.x) / 2, min.y + (size.y - extent.y) / 2},
                                      theme::u32(p.muted), hint);
  report_item(ItemKind::Label, hint, true, false, p.muted);

  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    app.active_pane = side;
    app.context_menu.reset();
  }
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    app.active_pane = side;
    if (ImGui::IsMousePosValid()) open_context_menu(app, side, std::nullopt, to_vec2(ImGui::GetMousePos()));
    return true;
  }
  return false;
}

// The card's content; a context request ends it early.
void card_body(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const app::ShownRows& rows,
               const theme::ThemePalette& p) {
  render_pane_header(app, ctx, side);
  ImGui::Separator();
  if (side == PaneSide::Remote && app.search_mode) search_banner(app, rows.size(), p);

  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  const ImVec2 area_size = ImGui::GetContentRegionAvail();
  const app::Rect area{to_vec2(area_min), {area_min.x + area_size.x, area_min.y + area_size.y}};

  if (!rows.empty()) {
    RowResults results;
    if (app.grid_view) {
      render_icon_grid(app, ctx, side, rows, results);
    } else {
      render_details_table(app, ctx, side, rows, results);
    }
    if (results.context) {
      apply_context_request(app, side, *results.context);
      return;
    }
    if (results.interaction) {
      app.active_pane = side;
      app.context_menu.reset();
      app.apply_row_interaction(side, *results.interaction, rows);
    }
  } else if (empty_area(app, side, area_size, p)) {
    return;
  }

  // A right click below or between the rows opens the menu of the folder itself.
  if (ctx.input.pressed[static_cast<std::size_t>(app::PointerButton::Secondary)] && ctx.input.pointer &&
      area.contains(*ctx.input.pointer)) {
    app.active_pane = side;
    open_context_menu(app, side, std::nullopt, *ctx.input.pointer);
  }
}

}  // namespace

void render_pane_card(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side,
                      const app::ShownRows& rows, ImVec2 size) {
  const auto p = theme::palette(app.theme);
  const float s = theme::ui_scale();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const app::Rect allotted{to_vec2(pos), {pos.x + size.x, pos.y + size.y}};
  const Stroke stroke = card_stroke(app, ctx, side, allotted, p);

  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::vec4(p.card));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::vec4(stroke.colour));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8 * s);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, stroke.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8 * s, 8 * s});
  ImGui::BeginChild(side == PaneSide::Remote ? "remote_card" : "local_card", size, true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  card_body(app, ctx, side, rows, p);
  ImGui::EndChild();

  const app::Rect rect{to_vec2(ImGui::GetItemRectMin()), to_vec2(ImGui::GetItemRectMax())};
  (side == PaneSide::Remote ? app.remote_card_rect : app.local_card_rect) = rect;
  if (ctx.input.pressed[static_cast<std::size_t>(app::PointerButton::Primary)] && ctx.input.pointer &&
      rect.contains(*ctx.input.pointer) && !app.context_menu) {
    app.active_pane = side;
  }
}

}  // namespace orvexa::ui
