#pragma once
// The trust-on-first-use prompt for a server's fingerprint.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_trust_server_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::TrustServer& dialog, bool& keep_open);

}  // namespace orvexa::ui
