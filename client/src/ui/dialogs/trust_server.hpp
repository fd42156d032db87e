#pragma once
// The trust-on-first-use prompt for a server's fingerprint.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_trust_server_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::TrustServer& dialog);

}  // namespace orvexa::ui
