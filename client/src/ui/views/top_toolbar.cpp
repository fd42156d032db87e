#include "ui/views/top_toolbar.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_top_toolbar(app::OrvexaApp&, const ViewContext&, const app::FrameRows&) { placeholder("Toolbar"); }

}  // namespace orvexa::ui
