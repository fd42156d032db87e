#pragma once
// One pane card: a framed view of one folder with its title row, navigation row, the search
// banner (server pane) and the rows as a table or a grid.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <imgui.h>

#include <vector>

namespace orvexa::ui {

// Draws the card into an area of `size` at the cursor.
void render_pane_card(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side, ImVec2 size);

}  // namespace orvexa::ui
