#include "ui/dialogs/rename.hpp"

#include "local_fs/local_fs.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"
#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/text_field.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace orvexa::ui {
namespace {

void rename_remote(app::OrvexaApp& app, const remote_path::RemotePath& path, const std::string& name) {
  if (const auto parent = remote_path::remote_parent(path)) {
    app.backend->rename(path, remote_path::join_remote(*parent, name));
  }
}

void rename_local(app::OrvexaApp& app, const std::filesystem::path& path, const std::string& name) {
  if (!path.has_parent_path() || path.parent_path() == path) return;
  const auto target = path.parent_path() / text::utf8_to_path(name);
  // Never replaces another item: the rename is refused when the new name is taken.
  if (auto renamed = local_fs::rename_local(path, target); !renamed.ok()) {
    app.push_toast(fmt::format("Rename failed: {}", renamed.error()), app::ToastKind::Error);
    return;
  }
  app.refresh_local_dir();
}

}  // namespace

void render_rename_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::Rename& dialog, bool& keep_open) {
  const auto p = theme::palette(app.theme);
  const app::PaneSide side = app::side_of(dialog.path);

  dialogs::keep_keyboard_in_next_field();
  widgets::text_field("##new_name", dialog.new_name, {.width = widgets::px(300)});
  const std::string typed = dialogs::used_name(dialog.new_name);
  const auto problem = typed.empty() ? std::nullopt : dialogs::name_problem(typed, side);
  dialogs::name_problem_line(problem, p);

  widgets::space(8);
  const bool clicked = dialogs::confirm_row("Rename", p.accent, keep_open);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  if (!(clicked || enter) || typed.empty() || problem) return;

  if (const auto* remote = std::get_if<remote_path::RemotePath>(&dialog.path)) {
    rename_remote(app, *remote, typed);
  } else {
    rename_local(app, std::get<std::filesystem::path>(dialog.path), typed);
  }
  keep_open = false;
}

}  // namespace orvexa::ui
