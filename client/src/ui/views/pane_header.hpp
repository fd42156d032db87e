#pragma once
// A pane card's header: back, forward, up, the path editor and breadcrumbs.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_pane_header(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side);

}  // namespace orvexa::ui
