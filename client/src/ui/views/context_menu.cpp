#include "ui/views/context_menu.hpp"

// Not built yet.

namespace orvexa::ui {

void render_context_menu(app::OrvexaApp&, const ViewContext&, const app::FrameRows&) {}

}  // namespace orvexa::ui
