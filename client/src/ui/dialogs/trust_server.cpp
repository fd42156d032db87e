#include "ui/dialogs/trust_server.hpp"

// Not built yet.

namespace orvexa::ui {

void render_trust_server_dialog(app::OrvexaApp&, const ViewContext&, app::modal::TrustServer&) {}

}  // namespace orvexa::ui
