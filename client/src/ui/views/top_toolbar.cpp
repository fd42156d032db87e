#include "ui/views/top_toolbar.hpp"

#include "ui/views/theme_controls.hpp"

#include "remote_path/remote_path.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace orvexa::ui {
namespace {

using app::FileEntry;
using app::PaneSide;

constexpr float SEARCH_WIDTH = 155;

// The selected rows among those shown: a selected path filtered out of view is not counted.
std::size_t shown_selected(const app::OrvexaApp& app, PaneSide side, const app::ShownRows& rows) {
  return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const FileEntry& e) {
    return side == PaneSide::Remote ? app.remote_selection.contains(e.path)
                                    : app.local_selection.contains(e.path.to_native());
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

void transfer_buttons(app::OrvexaApp& app, const app::FrameRows& rows, const theme::ThemePalette& p) {
  if (app.split_local_pane) {
    const std::size_t n = shown_selected(app, PaneSide::Local, rows.local);
    if (pane_transfer_button(counted("Local → Remote", n), n, "Copy selected local files/folders to Remote Server", p)) {
      app.copy_local_paths_to_remote(local_paths(app.selected_local_clipboard_items(rows.local)), app.remote_dir);
    }
    ImGui::SameLine();
    const std::size_t m = shown_selected(app, PaneSide::Remote, rows.remote);
    if (pane_transfer_button(counted("← Remote to Local", m), m, "Download selected remote files/folders to Local Pane",
                             p)) {
      app.copy_remote_items_to_local(app.selected_remote_clipboard_items(rows.remote), app.local_dir);
    }
    return;
  }
  if (button("⬆ Upload Files", {.fill = p.accent, .text = theme::WHITE}, "Pick local file(s) to upload")) {
    app.backend->pick_upload_files();
  }
  ImGui::SameLine();
  if (button("⬆📁 Upload Folder", {}, "Pick a local folder to upload recursively")) app.backend->pick_upload_folder();
  ImGui::SameLine();
  const bool any = shown_selected(app, PaneSide::Remote, rows.remote) > 0;
  if (button("⬇ Download", {}, "Download selected remote files/folders to ~/Downloads", any)) {
    app.copy_remote_items_to_local(app.selected_remote_clipboard_items(rows.remote), app.default_download_target_dir());
  }
}

void search_group(app::OrvexaApp& app, const ViewContext& ctx, RightToLeft& row) {
  if (app.search_mode || !app.filter_text.empty()) {
    row.next(button_width("✕", true));
    if (small_button("✕##clear_search", "Clear filter/search")) app.leave_search();
  }
  row.next(SEARCH_WIDTH * theme::ui_scale());
  text_field("##remote_search", "Search remote (Enter)", app.filter_text, SEARCH_WIDTH * theme::ui_scale());
  if (ImGui::IsItemDeactivated() && (ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter))) {
    app.start_search();
  }
}

}  // namespace

void render_top_toolbar(app::OrvexaApp& app, const ViewContext& ctx, const app::FrameRows& rows) {
  const auto p = theme::palette(app.theme);
  // One row, centred in the panel's height.
  const float spare = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight();
  if (spare > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + spare / 2);
  ImGui::AlignTextToFramePadding();

  if (selectable("◫ Split Local | Remote", app.split_local_pane, {},
                 "Show Local Computer and Remote Server side-by-side")) {
    app.split_local_pane = !app.split_local_pane;
    app.save_settings();
    if (app.split_local_pane) app.refresh_local_dir();
  }
  vertical_separator();
  transfer_buttons(app, rows, p);
  vertical_separator();
  if (button(app.grid_view ? "⊞ Grid##view_mode" : "☰ List##view_mode", {}, "Toggle Details List / Icon Grid")) {
    app.grid_view = !app.grid_view;
  }
  ImGui::SameLine();
  if (selectable(".*", app.show_hidden, {}, "Show hidden files (Ctrl+H)")) {
    app.show_hidden = !app.show_hidden;
    app.refresh_current_dir();
    app.refresh_local_dir();
  }

  RightToLeft row;
  row.next(theme_and_about_controls_width(app));
  render_theme_and_about_controls(app, ctx);
  row.next(separator_width());
  vertical_separator_here();
  search_group(app, ctx, row);
}

}  // namespace orvexa::ui
