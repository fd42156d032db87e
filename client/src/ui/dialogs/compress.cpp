#include "ui/dialogs/compress.hpp"

// Not built yet.

namespace orvexa::ui {

void render_compress_dialog(app::OrvexaApp&, const ViewContext&, app::modal::Compress&) {}

}  // namespace orvexa::ui
