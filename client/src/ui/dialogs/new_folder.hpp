#pragma once
// The dialog that creates a folder in a pane.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_new_folder_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::NewFolder& dialog);

}  // namespace orvexa::ui
