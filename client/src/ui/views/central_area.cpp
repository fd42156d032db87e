#include "ui/views/central_area.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_central(app::OrvexaApp&, const ViewContext&, const app::FrameRows&) { placeholder("Panes"); }

}  // namespace orvexa::ui
