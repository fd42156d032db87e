#pragma once
// The About box.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_about_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::About& dialog, bool& keep_open);

}  // namespace orvexa::ui
