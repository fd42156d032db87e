/*
 * Draws the two rows at the top of a pane: the title with its actions, then the navigation buttons
 * with either breadcrumbs or a path field. The title row is filled from both ends, the actions
 * first from the right, and the title is held to the width that remains. Clicks that move to
 * another folder are kept in a local variable until their group of buttons is drawn, then passed
 * to the app. side_view gives the second row the same few values for either pane.
 */
#include "ui/views/pane_header.hpp"
#include "text/path_text.hpp"

#include "platform/local_places.hpp"
#include "remote_path/remote_path.hpp"
#include "ui/views/app_field.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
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
  if (small_button("+File", "Create new file")) app.open_new_file_dialog(side);
  row.next(button_width("+Dir", true));
  if (small_button("+Dir", "Create new folder")) app.open_new_folder_dialog(side);
}

void remote_title_actions(app::OrvexaApp& app, RightToLeft& row, const theme::ThemePalette& p) {
  new_item_buttons(app, PaneSide::Remote, row);
  row.next(button_width("⬆ Folder", true));
  if (small_button("⬆ Folder", "Upload a local folder via file dialog")) app.prompt_upload_folder_dialog();
  row.next(button_width("⬆ File", true));
  if (small_button("⬆ File", "Upload local file(s) via file dialog")) app.prompt_upload_files_dialog();

  const bool live = app.state().watch.live_refresh;
  const char* label = live ? "⚡ Live" : "⏸ Manual";
  // The two labels differ in width, so the label is picked before its room is reserved.
  row.next(selectable_width(label, theme::TextStyle::Small));
  if (selectable(label, live, {theme::TextStyle::Small, live ? p.success : p.muted},
                 "Toggle automatic live refresh for remote changes")) {
    app.toggle_live_refresh();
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
    // Should two drives carry the same label, the index still tells their IDs apart.
    ImGui::PushID(static_cast<int>(i));
    // ImGui hides a label from ## on but counts it in the ID: "D:##drive" reads as "D:".
    const std::string text = root.label + "##drive";
    row.next(button_width(text.c_str(), true));
    if (small_button(text.c_str())) go = root.root;
    ImGui::PopID();
  }
  if (go) app.open_folder(PaneSide::Local, *go);
}

void title_row(app::OrvexaApp& app, PaneSide side, const theme::ThemePalette& p) {
  const app::AppState& s = app.state();
  const bool remote = side == PaneSide::Remote;
  ImGui::AlignTextToFramePadding();
  ui::text(remote ? "🌐" : "💻", {.size = SIDE_SYMBOL_POINTS});
  ImGui::SameLine();
  const ImVec2 title_at = ImGui::GetCursorScreenPos();
  // Moving the cursor back later does not restore the line's text baseline, so it is saved here
  // and put back along with the position. Without that the title would sit higher than the symbol
  // beside it.
  const float line_at = ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset;

  // The actions first, from the right edge: the title gets what they leave.
  float actions_left = 0;
  {
    RightToLeft row;
    if (remote) {
      remote_title_actions(app, row, p);
    } else {
      local_title_actions(app, row);
    }
    actions_left = row.left();
  }

  const bool busy = remote && (s.remote.nav_loading || s.search.searching);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float spinner_room = busy ? ImGui::GetTextLineHeight() + spacing : 0.0f;
  ImGui::SetCursorScreenPos(title_at);
  ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = line_at;
  const std::string title =
      remote ? "Remote: " + s.session.signed_in_user + "@" + s.session.signed_in_host : "Local Computer";
  // With the actions starting at 500, the title at 40, a spacing of 8 and a line height of 16, the
  // title gets 500 - 8 - 0 - 40 = 452 pixels, or 428 while the spinner needs its 16 + 8.
  text_within(title, {theme::TextStyle::Strong, s.view.active_pane == side ? p.accent_text : p.text},
              actions_left - spacing - spinner_room - title_at.x);
  if (busy) {
    ImGui::SameLine();
    spinner(p.accent);
  }
}

// ---- Navigation row ----

struct SideView {
  bool back, forward;
  bool editing;
  // Refers to the text inside the app state, so a SideView must not outlive that state. The flags
  // are copies from the moment side_view ran.
  const std::string& text;
};

SideView side_view(const app::AppState& s, PaneSide side) {
  if (side == PaneSide::Remote) {
    return {!s.remote.back.empty(), !s.remote.forward.empty(), s.remote.editing_path, s.remote.path_text};
  }
  return {!s.local.back.empty(), !s.local.forward.empty(), s.local.editing_path, s.local.path_text};
}

void navigation_buttons(app::OrvexaApp& app, PaneSide side, const SideView& view) {
  enum class Go { None, Back, Forward, Up, Refresh } go = Go::None;
  if (small_button("◀", "Back", view.back)) go = Go::Back;
  ImGui::SameLine();
  if (small_button("▶", "Forward", view.forward)) go = Go::Forward;
  ImGui::SameLine();
  if (small_button("▲", "Up one level")) go = Go::Up;
  ImGui::SameLine();
  if (small_button("⟳", "Refresh")) go = Go::Refresh;
  // Stands before the early return, so the path area continues this row whether or not a button
  // was clicked.
  ImGui::SameLine();
  if (go == Go::None) return;
  app.set_active_pane(side);
  switch (go) {
    case Go::Back: app.go_back(side); break;
    case Go::Forward: app.go_forward(side); break;
    case Go::Up: app.go_up(side); break;
    case Go::Refresh: app.refresh(side); break;
    case Go::None: break;
  }
}

void path_editor(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const SideView& view, float width) {
  // Aims the keyboard focus at the next widget, so it must stand directly before the field. It is
  // asked for again on each frame the editor is drawn.
  ImGui::SetKeyboardFocusHere();
  const bool remote = side == PaneSide::Remote;
  const auto edit = app_field(app, remote ? "##remote_path" : "##local_path",
                              remote ? app::TextField::RemotePath : app::TextField::LocalPath, view.text, {.width = width});
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  // Enter is tested first because it can also deactivate the field in the same frame, and a
  // deactivated field on its own counts as cancelling.
  if (enter) {
    app.commit_path_edit(side);
  } else if (ctx.input.key(app::key::Escape) || edit.deactivated) {
    app.cancel_path_edit(side);
  }
}

struct Crumb {
  std::string label;
  app::PanePath path;
};

// Locally, each part of the path becomes a crumb that leads to the path walked so far: "/srv/data"
// gives "/", "srv" and "data", leading to "/", "/srv" and "/srv/data". On Windows "C:\Users" gives
// "C:", "/" and "Users", the first two both leading to "C:\".
std::vector<Crumb> crumbs_of(const app::AppState& s, PaneSide side) {
  std::vector<Crumb> out;
  if (side == PaneSide::Remote) {
    for (auto& c : remote_path::remote_breadcrumbs(s.remote.dir)) out.push_back({c.label, c.path});
    return out;
  }
  fs::path walked;
  for (const auto& part : s.local.dir) {
    walked /= part;
    const bool root = part.has_root_directory() && !part.has_root_name() && part.relative_path().empty();
    // A drive alone ("C:") names the folder the program last used on it, not its root.
    const bool drive = part.has_root_name() && !part.has_root_directory();
    const fs::path target = drive ? walked / s.local.dir.root_directory() : walked;
    out.push_back({root ? "/" : text::path_to_utf8(part), target});
  }
  return out;
}

void breadcrumbs(app::OrvexaApp& app, PaneSide side, float width, const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  const std::vector<Crumb> crumbs = crumbs_of(app.state(), side);
  std::optional<app::PanePath> go;
  bool edit = false;

  // The frame spans the path area; the trail scrolls sideways inside it.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  auto* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(start, {start.x + width, start.y + height}, theme::u32(p.surface), 6 * s);
  dl->AddRect(start, {start.x + width, start.y + height}, theme::u32(p.border), 6 * s, 0, 1.0f);
  // Transparent, so the frame painted on the parent just above shows through the child.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::vec4(p.surface.with_alpha(0)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6 * s, 2 * s});
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 3 * s);
  // A child without a border ignores WindowPadding unless AlwaysUseWindowPadding is set.
  ImGui::BeginChild(side == PaneSide::Remote ? "crumbs_remote" : "crumbs_local", {width, height}, false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::AlignTextToFramePadding();
  for (std::size_t i = 0; i < crumbs.size(); ++i) {
    // A path may repeat a name, as in "/a/b/a", so the crumbs are told apart by position.
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) {
      ui::text("›", {.color = p.muted});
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

  if (go) app.open_folder(side, *go);
  if (edit) {
    app.set_active_pane(side);
    app.start_path_edit(side);
  }
}

}  // namespace

void render_pane_header(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side) {
  const auto p = theme::palette(app.state().view.theme);
  title_row(app, side, p);

  // Read after the title row, whose clicks may already have changed this pane's state.
  const SideView view = side_view(app.state(), side);
  ImGui::AlignTextToFramePadding();
  navigation_buttons(app, side, view);
  // The path area keeps at least 80 points: at scale 1.5 with 100 pixels left, 96 loses to 120,
  // and the area runs past the edge instead of shrinking to nothing.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 4, MIN_PATH_WIDTH * theme::ui_scale());
  if (view.editing) {
    path_editor(app, ctx, side, view, width);
  } else {
    breadcrumbs(app, side, width, p);
  }
}

}  // namespace orvexa::ui
