#include "ui/views/top_toolbar.hpp"

#include "ui/views/theme_controls.hpp"

#include "remote_path/remote_path.hpp"
#include "ui/views/app_field.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace orvexa::ui {
namespace {

using app::FileEntry;
using app::PaneSide;

constexpr float SEARCH_WIDTH = 155;
// The least the search box shrinks to when the row is short of room: still a field to type in.
constexpr float SEARCH_MIN_WIDTH = 32;

// The selected rows among those shown: a selected path filtered out of view is not counted.
std::size_t shown_selected(const app::AppState& s, PaneSide side) {
  const app::ShownRows& rows = side == PaneSide::Remote ? s.remote.rows : s.local.rows;
  return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const FileEntry& e) {
    return side == PaneSide::Remote ? s.remote.selection.contains(e.path) : s.local.selection.contains(e.path.to_native());
  }));
}

std::string counted(const char* text, std::size_t n) {
  return n == 0 ? std::string(text) : std::string(text) + " (" + std::to_string(n) + ")";
}

// A transfer button between the panes: white on the accent colour while there is something
// to send, muted on the widget colour (and disabled) while there is not.
bool pane_transfer_button(const std::string& text, std::size_t n, const char* tip, const theme::ThemePalette& p) {
  const ButtonLook look = n > 0 ? ButtonLook{.fill = p.accent, .text = theme::WHITE}
                                : ButtonLook{.fill = p.widget, .text = p.muted};
  return button((text + "##pane_transfer").c_str(), look, tip, n > 0);
}

std::vector<std::filesystem::path> local_paths(const std::vector<app::ClipboardItem>& items) {
  std::vector<std::filesystem::path> out;
  for (const auto& item : items) {
    if (const auto* p = std::get_if<std::filesystem::path>(&item.path)) out.push_back(*p);
  }
  return out;
}

void transfer_buttons(app::OrvexaApp& app, const theme::ThemePalette& p) {
  const app::AppState& s = app.state();
  if (s.view.split_local_pane) {
    const std::size_t n = shown_selected(s, PaneSide::Local);
    if (pane_transfer_button(counted("Local → Remote", n), n, "Copy selected local files/folders to Remote Server", p)) {
      app.copy_local_paths_to_remote(local_paths(app.selected_clipboard_items(PaneSide::Local)), s.remote.dir);
    }
    ImGui::SameLine();
    const std::size_t m = shown_selected(s, PaneSide::Remote);
    if (pane_transfer_button(counted("← Remote to Local", m), m, "Download selected remote files/folders to Local Pane",
                             p)) {
      app.copy_remote_items_to_local(app.selected_clipboard_items(PaneSide::Remote), s.local.dir);
    }
    return;
  }
  if (button("⬆ Upload Files", {.fill = p.accent, .text = theme::WHITE}, "Pick local file(s) to upload")) {
    app.prompt_upload_files_dialog();
  }
  ImGui::SameLine();
  if (button("⬆📁 Upload Folder", {}, "Pick a local folder to upload recursively")) app.prompt_upload_folder_dialog();
  ImGui::SameLine();
  const bool any = shown_selected(s, PaneSide::Remote) > 0;
  if (button("⬇ Download", {}, "Download selected remote files/folders to ~/Downloads", any)) {
    app.copy_remote_items_to_local(app.selected_clipboard_items(PaneSide::Remote), app.default_download_target_dir());
  }
}

// `left_end` is where the row's left part ends.
void search_group(app::OrvexaApp& app, const ViewContext& ctx, RightToLeft& row, float left_end) {
  const app::Search& search = app.state().search;
  if (search.search_mode || !search.filter_text.empty()) {
    row.next(button_width("✕", true));
    if (small_button("✕##clear_search", "Clear filter/search")) app.leave_search();
  }
  // The rest of the row, up to the box's own width: in a narrow window it gives way to the
  // switches on the left instead of covering them.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float room = row.left() - spacing - (left_end + spacing);
  const float width = std::clamp(room, px(SEARCH_MIN_WIDTH), px(SEARCH_WIDTH));
  row.next(width);
  const auto edit = app_field(app, "##remote_search", app::TextField::Filter, search.filter_text,
                              {.hint = "Search remote (Enter)", .width = width});
  if (edit.deactivated && (ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter))) app.start_search();
}

}  // namespace

void render_top_toolbar(app::OrvexaApp& app, const ViewContext& ctx) {
  const app::AppState& s = app.state();
  const auto p = theme::palette(s.view.theme);
  // One row, centred in the panel's height.
  const float spare = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight();
  if (spare > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + spare / 2);
  ImGui::AlignTextToFramePadding();

  if (selectable("◫ Split Local | Remote", s.view.split_local_pane, {},
                 "Show Local Computer and Remote Server side-by-side")) {
    app.toggle_split_pane();
  }
  vertical_separator();
  transfer_buttons(app, p);
  vertical_separator();
  if (button(s.view.grid_view ? "⊞ Grid##view_mode" : "☰ List##view_mode", {}, "Toggle Details List / Icon Grid")) {
    app.toggle_grid_view();
  }
  ImGui::SameLine();
  if (selectable(".*", s.view.show_hidden, {}, "Show hidden files (Ctrl+H)")) app.toggle_show_hidden();
  const float left_end = ImGui::GetItemRectMax().x;

  RightToLeft row;
  row.next(theme_and_about_controls_width(app));
  render_theme_and_about_controls(app);
  row.next(separator_width());
  vertical_separator_here();
  search_group(app, ctx, row, left_end);
}

}  // namespace orvexa::ui
