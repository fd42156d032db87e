#include "ui/dialogs/compress.hpp"

#include "remote_path/remote_path.hpp"
#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/text_field.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cfloat>

namespace orvexa::ui {
namespace {

std::string archive_file_name(std::string name) {
  if (!name.ends_with(".tar.gz") && !name.ends_with(".tgz")) name += ".tar.gz";
  return name;
}

}  // namespace

void render_compress_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::Compress& dialog,
                            bool& keep_open) {
  const auto p = theme::palette(app.theme);
  ImGui::Dummy({widgets::px(360), 0});
  ImGui::TextUnformatted(
      fmt::format("Create a gzipped tar archive on the remote server containing {} item(s):", dialog.paths.size())
          .c_str());
  widgets::space(6);

  // A name given by the opener is left for the user to look at before typing.
  if (dialog.archive_name.empty()) dialogs::keep_keyboard_in_next_field();
  widgets::text_field("##archive_name", dialog.archive_name, {.hint = "archive.tar.gz", .width = -FLT_MIN});
  const std::string typed = dialogs::used_name(dialog.archive_name);
  const auto problem = typed.empty() ? std::nullopt : dialogs::name_problem(typed, app::PaneSide::Remote);
  dialogs::name_problem_line(problem, p);

  widgets::space(10);
  const bool clicked = dialogs::confirm_row("Create Archive", p.accent, keep_open);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  if (!(clicked || enter) || typed.empty() || problem) return;

  app.backend->compress_remote(dialog.paths, remote_path::join_remote(app.remote_dir, archive_file_name(typed)));
  keep_open = false;
}

}  // namespace orvexa::ui
