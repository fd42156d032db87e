#include "ui/views/row_interaction.hpp"

#include <imgui_internal.h>

namespace orvexa::ui {

void row_hit_area(const char* id, ImVec2 size) {
  ImGui::InvisibleButton(id, size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                       ImGuiButtonFlags_PressedOnClick);
}

void take_row_interaction(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side,
                          const app::ShownRows& rows, std::size_t i, RowResults& results) {
  const app::FileEntry& e = rows[i];
  const bool hovered = ImGui::IsItemHovered();
  // A click is a primary press and release on the row that did not become a drag, so
  // pressing one of several selected rows to drag them all keeps the selection. The release
  // of a press that opened the row is no click of its own.
  ImGuiStorage& opened_on_press = *ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetItemID();
  const bool released = ImGui::IsItemDeactivated() && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    if (ctx.input.pointer) results.context = ContextRequest{e, *ctx.input.pointer};
  } else if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    results.interaction = app::row::Open{e};
    opened_on_press.SetBool(id, true);
  } else if (hovered && released && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left) &&
             !opened_on_press.GetBool(id)) {
    results.interaction = app::row::Click{e.path, i, ctx.input.modifiers};
  }
  if (released) opened_on_press.SetBool(id, false);
  if (!app.state().overlays.drag && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    app.begin_drag(side, e);
  }
}

bool row_selected(const app::AppState& s, app::PaneSide side, const app::FileEntry& row) {
  return side == app::PaneSide::Remote ? s.remote.selection.contains(row.path)
                                       : s.local.selection.contains(row.path.to_native());
}

}  // namespace orvexa::ui
