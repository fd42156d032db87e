#pragma once
// A pane's rows as a grid of framed cells: a large symbol, the shortened name, and "Folder" or
// the size. Reports clicks and context requests as the details table does.

#include "app/app.hpp"
#include "ui/view_context.hpp"
#include "ui/views/row_results.hpp"

#include <vector>

namespace orvexa::ui {

// How many whole cells fit side by side in `width` points: each column takes a framed cell
// and, after the first, the spacing before it, so no column is ever cut off. At least one.
int icon_grid_columns(float width);

void render_icon_grid(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side,
                      const app::ShownRows& rows, RowResults& results);

}  // namespace orvexa::ui
