#include "ui/views/sign_in_page.hpp"

#include "app/identity.hpp"
#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_signin_top_bar(app::OrvexaApp&, const ViewContext&) { placeholder(app::PRODUCT_NAME); }
void render_signin_footer(app::OrvexaApp&, const ViewContext&) { placeholder("Sign-in footer"); }
void render_signin_card(app::OrvexaApp&, const ViewContext&) { placeholder("Sign-in"); }

}  // namespace orvexa::ui
