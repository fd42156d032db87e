#pragma once
// The dialog that confirms a delete.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_delete_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::Delete& dialog, bool& keep_open);

}  // namespace orvexa::ui
