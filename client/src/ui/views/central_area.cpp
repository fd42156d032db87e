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

// The strip of open editor tabs. What its clicks ask for is applied after it is drawn.
void editor_tab_strip(app::OrvexaApp& app) {
  const app::EditorTabs& editors = app.state().editors;
  bool panes = false;
  std::optional<std::size_t> show, close;
  ImGui::AlignTextToFramePadding();
  if (selectable("📁 Rezizodu", !editors.active)) panes = true;
  vertical_separator();
  for (std::size_t i = 0; i < editors.tabs.size(); ++i) {
    const auto& tab = editors.tabs[i];
    ImGui::PushID(static_cast<int>(i));
    const std::string text = "📄 " + tab.name + (tab.is_modified() ? " •" : "");
    if (selectable(text.c_str(), editors.active == tab.path)) show = i;
    ImGui::SameLine();
    if (small_button("×", "Close tab")) close = i;
    ImGui::SameLine();
    ImGui::PopID();
  }
  ImGui::NewLine();
  if (panes) app.show_panes();
  if (show) app.show_editor(app::RemotePath(editors.tabs[*show].path));
  // Through the controller, which asks first when the tab holds unsaved text.
  if (close) app.close_editor(app::RemotePath(editors.tabs[*close].path));
}

void split_view(app::OrvexaApp& app, const ViewContext& ctx) {
  const float s = theme::ui_scale();
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const float height = std::max(1.0f, area.y);
  const float gap = CARD_GAP * s;
  const float local = std::max((area.x - 8 * s) * 0.5f, MIN_LOCAL_CARD_WIDTH * s);
  // On a window narrower than two cards the remote card shrinks, but never to nothing.
  const float remote = std::max(1.0f, area.x - local - 8 * s);
  render_pane_card(app, ctx, app::PaneSide::Local, {local, height});
  ImGui::SameLine(0, gap);
  render_pane_card(app, ctx, app::PaneSide::Remote, {remote, height});
}

}  // namespace

void render_central(app::OrvexaApp& app, const ViewContext& ctx) {
  const app::AppState& s = app.state();
  if (!s.editors.tabs.empty()) {
    editor_tab_strip(app);
    ImGui::Separator();
  }
  if (!s.editors.active) {
    if (s.view.split_local_pane) {
      split_view(app, ctx);
    } else {
      const ImVec2 area = ImGui::GetContentRegionAvail();
      render_pane_card(app, ctx, app::PaneSide::Remote, {std::max(1.0f, area.x), std::max(1.0f, area.y)});
    }
    return;
  }
  if (app.find_editor(*s.editors.active)) render_editor_tab(app, ctx);
}

}  // namespace orvexa::ui
