#include "ui/dialogs/compress.hpp"

#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cfloat>

namespace orvexa::ui {

void render_compress_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::Compress& dialog) {
  const auto p = theme::palette(app.state().view.theme);
  ImGui::Dummy({px(360), 0});
  ui::text(fmt::format("Create a gzipped tar archive on the remote server containing {} item(s):", dialog.paths.size()));
  space(6);

  // A name given by the opener is left for the user to look at before typing.
  if (dialog.archive_name.empty()) dialogs::keep_keyboard_in_next_field();
  dialogs::name_field(app, "##archive_name", dialog.archive_name, "archive.tar.gz", -FLT_MIN);
  dialogs::name_problem_line(dialog.archive_name, app::PaneSide::Remote, p, px(360));

  space(10);
  const auto row = dialogs::confirm_row("Create Archive", p.accent);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  if (row.cancelled) {
    app.close_modal();
  } else if (row.confirmed || enter) {
    app.confirm_compress();
  }
}

}  // namespace orvexa::ui
