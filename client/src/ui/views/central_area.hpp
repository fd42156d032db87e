#pragma once
// The central area: the pane cards side by side, or the editor tab.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_central(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
