#pragma once
// The right-click menu of a pane row.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_context_menu(app::OrvexaApp& app, const ViewContext& ctx, const app::FrameRows& rows);

}  // namespace orvexa::ui
