#pragma once
// The one open dialog: a window centred on the screen that cannot be moved, with the dialog's
// content drawn by its own view. The content gets the dialog's record to edit and a keep-open
// flag; a button clears the flag to close the dialog at the end of the frame.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

// The record is taken out of `app.modal` while drawn and put back unless the dialog closed, so
// a dialog opened by a button of the one shown replaces it only when that one closes.
void render_modals(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
