#pragma once
// The sign-in page: top bar, footer and the card with the form.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_signin_top_bar(app::OrvexaApp& app, const ViewContext& ctx);
void render_signin_footer(app::OrvexaApp& app, const ViewContext& ctx);
void render_signin_card(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
