#pragma once
// A pane's rows as a table with sortable columns.

#include "app/app.hpp"
#include "ui/view_context.hpp"
#include "ui/views/row_results.hpp"

#include <vector>

namespace orvexa::ui {

void render_details_table(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side,
                          const app::ShownRows& rows, RowResults& results);

}  // namespace orvexa::ui
