#include "ui/dialogs/new_file.hpp"

// Not built yet.

namespace orvexa::ui {

void render_new_file_dialog(app::OrvexaApp&, const ViewContext&, app::modal::NewFile&) {}

}  // namespace orvexa::ui
