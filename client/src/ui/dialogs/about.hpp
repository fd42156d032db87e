#pragma once
// The About box.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_about_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::About& dialog);

}  // namespace orvexa::ui
