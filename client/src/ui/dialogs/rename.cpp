/*
 * Draws the field for the new name and the line for its problems, then turns the buttons or Enter
 * into one call on the app.
 */
#include "ui/dialogs/rename.hpp"

#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/widgets.hpp"

namespace orvexa::ui {

void render_rename_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::Rename& dialog) {
  const auto p = theme::palette(app.state().view.theme);
  dialogs::keep_keyboard_in_next_field();
  dialogs::name_field(app, "##new_name", dialog.new_name, nullptr, px(300));
  dialogs::name_problem_line(dialog.new_name, app::side_of(dialog.path), p, px(300));

  space(8);
  const auto row = dialogs::confirm_row("Rename", p.accent);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  // Cancel is tested first, so it wins over an Enter pressed in the same frame.
  if (row.cancelled) {
    app.close_modal();
  } else if (row.confirmed || enter) {
    app.confirm_rename();
  }
}

}  // namespace orvexa::ui
