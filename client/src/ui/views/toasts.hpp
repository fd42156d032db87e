#pragma once
// The toasts, newest at the bottom.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_toasts(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
