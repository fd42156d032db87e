#pragma once
// The dialog that creates an empty file in a pane.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_new_file_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::NewFile& dialog);

}  // namespace orvexa::ui
