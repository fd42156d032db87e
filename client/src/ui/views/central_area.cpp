#include "ui/views/central_area.hpp"

#include "ui/views/editor_tab.hpp"
#include "ui/views/pane_card.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

namespace orvexa::ui {
namespace {

constexpr float CARD_GAP = 6;
constexpr float MIN_LOCAL_CARD_WIDTH = 240;

// The strip of open editor tabs; returns the tab whose close button was clicked.
std::optional<std::size_t> editor_tab_strip(app::OrvexaApp& app) {
  std::optional<std::size_t> close;
  ImGui::AlignTextToFramePadding();
  if (selectable("📁 Rezizodu", !app.active_editor)) app.active_editor.reset();
  vertical_separator();
  for (std::size_t i = 0; i < app.editor_tabs.size(); ++i) {
    const auto& tab = app.editor_tabs[i];
    ImGui::PushID(static_cast<int>(i));
    const std::string text = "📄 " + tab.name + (tab.is_modified() ? " •" : "");
    if (selectable(text.c_str(), app.active_editor == tab.path)) app.active_editor = tab.path;
    ImGui::SameLine();
    if (small_button("×", "Close tab")) close = i;
    ImGui::SameLine();
    ImGui::PopID();
  }
  ImGui::NewLine();
  return close;
}

void split_view(app::OrvexaApp& app, const ViewContext& ctx, const app::FrameRows& rows) {
  const float s = theme::ui_scale();
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const float height = std::max(1.0f, area.y);
  const float gap = CARD_GAP * s;
  const float local = std::max((area.x - 8 * s) * 0.5f, MIN_LOCAL_CARD_WIDTH * s);
  // On a window narrower than two cards the remote card shrinks, but never to nothing.
  const float remote = std::max(1.0f, area.x - local - 8 * s);
  render_pane_card(app, ctx, app::PaneSide::Local, rows.local, {local, height});
  ImGui::SameLine(0, gap);
  render_pane_card(app, ctx, app::PaneSide::Remote, rows.remote, {remote, height});
}

}  // namespace

void render_central(app::OrvexaApp& app, const ViewContext& ctx, const app::FrameRows& rows) {
  if (!app.editor_tabs.empty()) {
    // Through the controller, which asks first when the tab holds unsaved text.
    if (const auto close = editor_tab_strip(app)) app.close_editor(app::RemotePath(app.editor_tabs[*close].path));
    ImGui::Separator();
  }
  if (!app.active_editor) {
    if (app.split_local_pane) {
      split_view(app, ctx, rows);
    } else {
      const ImVec2 area = ImGui::GetContentRegionAvail();
      render_pane_card(app, ctx, app::PaneSide::Remote, rows.remote, {std::max(1.0f, area.x), std::max(1.0f, area.y)});
    }
    return;
  }
  const bool open = std::any_of(app.editor_tabs.begin(), app.editor_tabs.end(),
                                [&](const app::EditorTab& tab) { return tab.path == *app.active_editor; });
  if (open) {
    render_editor_tab(app, ctx);
  } else {
    app.active_editor.reset();
  }
}

}  // namespace orvexa::ui
