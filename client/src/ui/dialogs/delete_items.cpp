#include "ui/dialogs/delete_items.hpp"

// Not built yet.

namespace orvexa::ui {

void render_delete_dialog(app::OrvexaApp&, const ViewContext&, app::modal::Delete&) {}

}  // namespace orvexa::ui
