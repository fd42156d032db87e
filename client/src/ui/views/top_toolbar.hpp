#pragma once
// The signed-in window's top toolbar.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_top_toolbar(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
