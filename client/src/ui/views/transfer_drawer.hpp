#pragma once
// The bottom panel: the transfer drawer and the status bar.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <cstddef>

namespace orvexa::ui {

void render_bottom_panel(app::OrvexaApp& app, const ViewContext& ctx, std::size_t active_transfers);

}  // namespace orvexa::ui
