#include "ui/views/pane_header.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_pane_header(app::OrvexaApp&, const ViewContext&, app::PaneSide) { placeholder("Path"); }

}  // namespace orvexa::ui
