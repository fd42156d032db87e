#pragma once
// The sign-in form inside the card, and the recent servers below it.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

// A column `width` pixels wide, top-down from the cursor.
void render_signin_form(app::OrvexaApp& app, const ViewContext& ctx, float width);

// The RECENT SERVERS rows; nothing when no server is remembered.
void render_recent_servers(app::OrvexaApp& app, float width);

}  // namespace orvexa::ui
