#pragma once
// The dialog that confirms a delete.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_delete_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::Delete& dialog);

}  // namespace orvexa::ui
