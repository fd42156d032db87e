#include "ui/dialogs/delete_items.hpp"

#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace orvexa::ui {

void render_delete_dialog(app::OrvexaApp& app, const ViewContext&, const app::modal::Delete& dialog) {
  const auto p = theme::palette(app.state().view.theme);
  ui::text(fmt::format("Permanently delete {} item(s)? This cannot be undone.", dialog.paths.size()));
  space(8);
  // Only a click confirms: Enter never deletes.
  const auto row = dialogs::confirm_row("Delete Permanently", p.danger);
  if (row.cancelled) {
    app.close_modal();
  } else if (row.confirmed) {
    app.confirm_delete();
  }
}

}  // namespace orvexa::ui
