#include "ui/views/central_area.hpp"

#include "ui/views/editor_tab.hpp"
#include "ui/views/pane_card.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::ui {
namespace {

constexpr float CARD_GAP = 6;
constexpr float MIN_LOCAL_CARD_WIDTH = 240;

// One tab of the strip: its label and where it lies along the strip's scrolling row.
struct StripTab {
  std::string label;
  float left = 0;
  float right = 0;  // the right edge of its "×"
};

std::vector<StripTab> strip_tabs(const app::EditorTabs& editors) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float close_width = button_width("×", true);
  std::vector<StripTab> out;
  float x = 0;
  for (const auto& tab : editors.tabs) {
    StripTab t{"📄 " + tab.name + (tab.is_modified() ? " •" : ""), x, 0};
    t.right = x + selectable_width(t.label.c_str()) + gap + close_width;
    x = t.right + gap;
    out.push_back(std::move(t));
  }
  return out;
}

// The scroll that brings `tab` into a row `width` wide now scrolled to `scroll`.
float scroll_to_show(const StripTab& tab, float scroll, float width) {
  if (tab.right > scroll + width) scroll = tab.right - width;
  return std::max(0.0f, std::min(scroll, tab.left));
}

// In a frame that shows another tab than the last, or in which the strip has another width,
// scrolls the row about to be drawn so the tab shown is in view; in the others the row stays
// where the user left it.
void follow_shown_tab(const app::EditorTabs& editors, const std::vector<StripTab>& tabs, float width) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID shown_key = ImGui::GetID("##shown tab");
  const ImGuiID width_key = ImGui::GetID("##strip width");
  const auto shown = std::find_if(editors.tabs.begin(), editors.tabs.end(),
                                  [&](const app::EditorTab& t) { return editors.active == t.path; });
  const ImGuiID shown_id = shown == editors.tabs.end() ? 0 : ImHashStr(shown->path.str().c_str());
  if (shown_id == static_cast<ImGuiID>(storage.GetInt(shown_key)) && width == storage.GetFloat(width_key)) return;
  storage.SetInt(shown_key, static_cast<int>(shown_id));
  storage.SetFloat(width_key, width);
  if (shown == editors.tabs.end()) return;
  const float scroll = storage.GetFloat(ImGui::GetID("##strip scroll"));
  const StripTab& tab = tabs[static_cast<std::size_t>(shown - editors.tabs.begin())];
  ImGui::SetNextWindowScroll({scroll_to_show(tab, scroll, width), -1.0f});
}

// The strip of open editor tabs. What its clicks ask for is applied after it is drawn. When the
// tabs do not fit they scroll sideways in their own row (wheel or scroll bar), so every "×"
// stays within reach and names stay readable; the panes' entry stays put at the left.
void editor_tab_strip(app::OrvexaApp& app) {
  const app::EditorTabs& editors = app.state().editors;
  bool panes = false;
  std::optional<std::size_t> show, close;
  ImGui::AlignTextToFramePadding();
  if (selectable("📁 Rezizodu", !editors.active)) panes = true;
  vertical_separator();

  const std::vector<StripTab> tabs = strip_tabs(editors);
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const bool overflows = !tabs.empty() && tabs.back().right > width;
  const float height = ImGui::GetFrameHeight() + (overflows ? ImGui::GetStyle().ScrollbarSize : 0.0f);
  follow_shown_tab(editors, tabs, width);
  // Known before the row is drawn, so a scroll asked for now holds from the row's first frame.
  ImGui::SetNextWindowContentSize({tabs.empty() ? 0.0f : tabs.back().right, 0.0f});
  ImGui::BeginChild("##tabs", {width, height}, false,
                    overflows ? ImGuiWindowFlags_AlwaysHorizontalScrollbar : ImGuiWindowFlags_None);
  ImGui::AlignTextToFramePadding();
  for (std::size_t i = 0; i < editors.tabs.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (selectable(tabs[i].label.c_str(), editors.active == editors.tabs[i].path)) show = i;
    ImGui::SameLine();
    if (small_button("×", "Close tab")) close = i;
    ImGui::SameLine();
    ImGui::PopID();
  }
  // The wheel turns the row sideways; it has nothing to scroll up or down.
  const float wheel = ImGui::GetIO().MouseWheel;
  if (wheel != 0 && ImGui::IsWindowHovered()) {
    const float step = std::min(5 * ImGui::GetFontSize(), width * 0.67f);
    ImGui::SetScrollX(ImGui::GetScrollX() - wheel * step);
  }
  const float scroll = ImGui::GetScrollX();
  ImGui::EndChild();
  ImGui::GetStateStorage()->SetFloat(ImGui::GetID("##strip scroll"), scroll);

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
