#pragma once
// The one open dialog: a window centred on the screen that cannot be moved, with the dialog's
// content drawn by its own view from the dialog's record; its fields and buttons act through
// the controller, which keeps, changes, replaces or closes the dialog.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_modals(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
