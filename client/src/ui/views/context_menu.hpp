#pragma once
// The right-click menu of a pane row.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

// Where the menu opens for a right click at `pos`: never closer than 230 × 320 points to the
// right and bottom edges of the screen, nor 8 points to the top and left.
app::Vec2 context_menu_position(app::Vec2 pos, app::Vec2 screen, float scale);

// Draws the open menu and closes it when an item was clicked or a primary click fell outside.
void render_context_menu(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
