#include "ui/dialogs/about.hpp"

// Not built yet.

namespace orvexa::ui {

void render_about_dialog(app::OrvexaApp&, const ViewContext&, app::modal::About&, bool&) {}

}  // namespace orvexa::ui
