#include "ui/dialogs/properties.hpp"

// Not built yet.

namespace orvexa::ui {

void render_properties_dialog(app::OrvexaApp&, const ViewContext&, app::modal::Properties&, bool&) {}

}  // namespace orvexa::ui
