#pragma once
// The theme switch and the About button at the right end of both top bars.

#include "app/app.hpp"

namespace orvexa::ui {

// Draws both buttons so that they end at the right edge of the current row.
void render_theme_and_about_controls(app::OrvexaApp& app);
// The width both buttons take, for a row laid out from the right.
float theme_and_about_controls_width(const app::OrvexaApp& app);

}  // namespace orvexa::ui
