#include "ui/views/editor_tab.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_editor_tab(app::OrvexaApp&, const ViewContext&) { placeholder("Editor"); }

}  // namespace orvexa::ui
