#include "ui/dialogs/delete_items.hpp"

#include "local_fs/local_fs.hpp"
#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/controls.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <filesystem>
#include <vector>

namespace orvexa::ui {
namespace {

template <typename Path>
std::vector<Path> paths_of(const std::vector<app::PanePath>& paths) {
  std::vector<Path> out;
  out.reserve(paths.size());
  for (const auto& path : paths) {
    if (const auto* p = std::get_if<Path>(&path)) out.push_back(*p);
  }
  return out;
}

void delete_local(app::OrvexaApp& app, const std::vector<std::filesystem::path>& paths) {
  // Stops at the first failure; what was removed before it stays removed.
  if (auto deleted = local_fs::delete_local(paths); !deleted.ok()) {
    app.push_toast(fmt::format("Delete failed: {}", deleted.error()), app::ToastKind::Error);
    return;
  }
  app.push_toast(fmt::format("Deleted {} local item(s)", paths.size()), app::ToastKind::Info);
  app.local_selection.clear();
  app.refresh_local_dir();
}

}  // namespace

void render_delete_dialog(app::OrvexaApp& app, const ViewContext&, app::modal::Delete& dialog, bool& keep_open) {
  const auto p = theme::palette(app.theme);
  ImGui::TextUnformatted(
      fmt::format("Permanently delete {} item(s)? This cannot be undone.", dialog.paths.size()).c_str());
  widgets::space(8);
  // Only a click confirms: Enter never deletes.
  if (!dialogs::confirm_row("Delete Permanently", p.danger, keep_open)) return;

  if (dialog.side == app::PaneSide::Remote) {
    app.backend->delete_items(paths_of<remote_path::RemotePath>(dialog.paths), !dialog.permanent);
    app.remote_selection.clear();
  } else {
    delete_local(app, paths_of<std::filesystem::path>(dialog.paths));
  }
  keep_open = false;
}

}  // namespace orvexa::ui
