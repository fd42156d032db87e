#include "ui/dialogs/rename.hpp"

// Not built yet.

namespace orvexa::ui {

void render_rename_dialog(app::OrvexaApp&, const ViewContext&, app::modal::Rename&) {}

}  // namespace orvexa::ui
