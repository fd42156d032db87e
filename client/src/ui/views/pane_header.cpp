#include "ui/views/pane_header.hpp"

#include "platform/local_places.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"
#include "ui/widgets/card.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orvexa::ui {
namespace {

using app::PaneSide;
namespace fs = std::filesystem;

constexpr float SIDE_SYMBOL_POINTS = 14;
constexpr float MIN_PATH_WIDTH = 80;

// ---- Title row ----

void new_item_buttons(app::OrvexaApp& app, PaneSide side, RightToLeft& row) {
  row.next(button_width("+File", true));
  if (small_button("+File", "Create new file")) {
    app.active_pane = side;
    app.modal = app::modal::NewFile{.name = "", .side = side};
  }
  row.next(button_width("+Dir", true));
  if (small_button("+Dir", "Create new folder")) {
    app.active_pane = side;
    app.modal = app::modal::NewFolder{.name = "", .side = side};
  }
}

void remote_title_actions(app::OrvexaApp& app, RightToLeft& row, const theme::ThemePalette& p) {
  new_item_buttons(app, PaneSide::Remote, row);
  row.next(button_width("⬆ Folder", true));
  if (small_button("⬆ Folder", "Upload a local folder via file dialog")) app.backend->pick_upload_folder();
  row.next(button_width("⬆ File", true));
  if (small_button("⬆ File", "Upload local file(s) via file dialog")) app.backend->pick_upload_files();

  const char* live = app.live_refresh ? "⚡ Live" : "⏸ Manual";
  row.next(selectable_width(live, theme::TextStyle::Small));
  if (selectable(live, app.live_refresh, {theme::TextStyle::Small, app.live_refresh ? p.success : p.muted},
                 "Toggle automatic live refresh for remote changes")) {
    app.live_refresh = !app.live_refresh;
    if (app.live_refresh) {
      app.backend->watch_dir(app.remote_dir);
      app.silent_refresh_remote();
    } else {
      app.backend->stop_watch();
      app.watched_dir.reset();
      app.refresh_pending = false;
    }
  }
}

void local_title_actions(app::OrvexaApp& app, RightToLeft& row) {
  new_item_buttons(app, PaneSide::Local, row);
  const auto& places = platform::LocalPlaces::shared();
  std::optional<fs::path> go;
  for (const auto& place : places.quick_places()) {
    row.next(button_width(place.label.c_str(), true));
    if (small_button(place.label.c_str())) go = place.folder;
  }
  const auto roots = places.drive_roots();
  for (std::size_t i = 0; i < roots->size(); ++i) {
    const auto& root = (*roots)[i];
    ImGui::PushID(static_cast<int>(i));
    const std::string text = root.label + "##drive";
    row.next(button_width(text.c_str(), true));
    if (small_button(text.c_str())) go = root.root;
    ImGui::PopID();
  }
  if (go) {
    app.active_pane = PaneSide::Local;
    app.navigate_local(*go, app::History::Push);
  }
}

void title_row(app::OrvexaApp& app, PaneSide side, const theme::ThemePalette& p) {
  const bool remote = side == PaneSide::Remote;
  ImGui::AlignTextToFramePadding();
  {
    TextScope symbol({});
    ImGui::SetWindowFontScale(SIDE_SYMBOL_POINTS / theme::text_size(theme::TextStyle::Body));
    ImGui::TextUnformatted(remote ? "🌐" : "💻");
    ImGui::SetWindowFontScale(1.0f);
  }
  ImGui::SameLine();
  const std::string title = remote ? "Remote: " + app.signed_in_user + "@" + app.signed_in_host : "Local Computer";
  label(title, {theme::TextStyle::Strong, app.active_pane == side ? p.accent_text : p.text});
  if (remote && (app.nav_loading || app.searching)) {
    ImGui::SameLine();
    spinner(p.accent);
  }
  RightToLeft row;
  if (remote) {
    remote_title_actions(app, row, p);
  } else {
    local_title_actions(app, row);
  }
}

// ---- Navigation row ----

struct SideView {
  bool back, forward;
  bool& editing;
  std::string& text;
};

SideView side_view(app::OrvexaApp& app, PaneSide side) {
  if (side == PaneSide::Remote) {
    return {!app.remote_back.empty(), !app.remote_forward.empty(), app.editing_remote_path, app.remote_path_text};
  }
  return {!app.local_back.empty(), !app.local_forward.empty(), app.editing_local_path, app.local_path_text};
}

void navigation_buttons(app::OrvexaApp& app, PaneSide side, const SideView& view) {
  const bool remote = side == PaneSide::Remote;
  if (small_button("◀", "Back", view.back)) {
    app.active_pane = side;
    remote ? app.go_back() : app.local_go_back();
  }
  ImGui::SameLine();
  if (small_button("▶", "Forward", view.forward)) {
    app.active_pane = side;
    remote ? app.go_forward() : app.local_go_forward();
  }
  ImGui::SameLine();
  if (small_button("▲", "Up one level")) {
    app.active_pane = side;
    remote ? app.go_up() : app.local_go_up();
  }
  ImGui::SameLine();
  if (small_button("⟳", "Refresh")) {
    app.active_pane = side;
    remote ? app.refresh_current_dir() : app.refresh_local_dir();
  }
  ImGui::SameLine();
}

std::string trimmed(const std::string& s) {
  const auto first = std::find_if_not(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
  const auto last = std::find_if_not(s.rbegin(), s.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  return first < last ? std::string(first, last) : std::string();
}

void path_editor(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const SideView& view, float width) {
  ImGui::SetKeyboardFocusHere();
  text_field(side == PaneSide::Remote ? "##remote_path" : "##local_path", "", view.text, width);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  if (enter) {
    view.editing = false;
    if (side == PaneSide::Remote) {
      app.navigate_to(remote_path::normalize_remote_input(view.text), app::History::Push);
    } else {
      app.navigate_local(text::utf8_to_path(trimmed(view.text)),
                         app::History::Push);
    }
  } else if (ctx.input.key(app::key::Escape) || ImGui::IsItemDeactivated()) {
    view.editing = false;
  }
}

struct Crumb {
  std::string label;
  app::PanePath path;
};

std::vector<Crumb> crumbs_of(const app::OrvexaApp& app, PaneSide side) {
  std::vector<Crumb> out;
  if (side == PaneSide::Remote) {
    for (auto& c : remote_path::remote_breadcrumbs(app.remote_dir)) out.push_back({c.label, c.path});
    return out;
  }
  fs::path walked;
  for (const auto& part : app.local_dir) {
    walked /= part;
    const bool root = part.has_root_directory() && !part.has_root_name() && part.relative_path().empty();
    out.push_back({root ? "/" : text::path_to_utf8(part), walked});
  }
  return out;
}

void breadcrumbs(app::OrvexaApp& app, PaneSide side, const SideView& view, float width,
                 const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  const std::vector<Crumb> crumbs = crumbs_of(app, side);
  std::optional<app::PanePath> go;
  bool edit = false;

  // The frame spans the path area; the trail scrolls sideways inside it.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  auto* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(start, {start.x + width, start.y + height}, theme::u32(p.surface), 6 * s);
  dl->AddRect(start, {start.x + width, start.y + height}, theme::u32(p.border), 6 * s, 0, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::vec4(p.surface.with_alpha(0)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6 * s, 2 * s});
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 3 * s);
  ImGui::BeginChild(side == PaneSide::Remote ? "crumbs_remote" : "crumbs_local", {width, height}, false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::AlignTextToFramePadding();
  for (std::size_t i = 0; i < crumbs.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) {
      label("›", {.color = p.muted});
      ImGui::SameLine();
    }
    if (selectable(crumbs[i].label.c_str(), false, {theme::TextStyle::Small})) go = crumbs[i].path;
    ImGui::SameLine();
    ImGui::PopID();
  }
  if (small_button("✎", "Edit path (Ctrl+L)")) edit = true;
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  if (go) {
    app.active_pane = side;
    if (const auto* remote = std::get_if<app::RemotePath>(&*go)) {
      app.navigate_to(*remote, app::History::Push);
    } else {
      app.navigate_local(std::get<fs::path>(*go), app::History::Push);
    }
  }
  if (edit) {
    app.active_pane = side;
    view.editing = true;
    view.text = side == PaneSide::Remote ? remote_path::to_posix_string(app.remote_dir) : text::path_to_utf8(app.local_dir);
  }
}

}  // namespace

void render_pane_header(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side) {
  const auto p = theme::palette(app.theme);
  title_row(app, side, p);

  const SideView view = side_view(app, side);
  ImGui::AlignTextToFramePadding();
  navigation_buttons(app, side, view);
  const float width = std::max(ImGui::GetContentRegionAvail().x - 4, MIN_PATH_WIDTH * theme::ui_scale());
  if (view.editing) {
    path_editor(app, ctx, side, view, width);
  } else {
    breadcrumbs(app, side, view, width, p);
  }
}

}  // namespace orvexa::ui
