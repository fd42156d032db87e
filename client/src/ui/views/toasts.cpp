#include "ui/views/toasts.hpp"

// Not built yet.

namespace orvexa::ui {

void render_toasts(app::OrvexaApp&, const ViewContext&) {}

}  // namespace orvexa::ui
