#pragma once
// A pane's rows as a grid of icons.

#include "app/app.hpp"
#include "ui/view_context.hpp"
#include "ui/views/row_results.hpp"

#include <vector>

namespace orvexa::ui {

void render_icon_grid(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side,
                      const std::vector<protocol::FileEntry>& rows, RowResults& results);

}  // namespace orvexa::ui
