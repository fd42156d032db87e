#pragma once
// The one open dialog, drawn by its own view.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

// A dialog that closes itself resets `app.modal` as its last step: its record is the one it
// was handed.
void render_modals(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
