#include "ui/dialogs/new_folder.hpp"

// Not built yet.

namespace orvexa::ui {

void render_new_folder_dialog(app::OrvexaApp&, const ViewContext&, app::modal::NewFolder&) {}

}  // namespace orvexa::ui
