#include "ui/views/sidebar.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_sidebar(app::OrvexaApp&, const ViewContext&) { placeholder("Sidebar"); }

}  // namespace orvexa::ui
