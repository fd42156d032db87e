/*
 * Shows the server's address and fingerprint with a note on what enrolling does, then offers two
 * buttons. The texts share one width, measured at the top. Clicks are collected while drawing and
 * acted on last, after the final use of the dialog's data.
 */
#include "ui/dialogs/trust_server.hpp"
#include "text/path_text.hpp"

#include "app/identity.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

namespace orvexa::ui {

void render_trust_server_dialog(app::OrvexaApp& app, const ViewContext&, const app::modal::TrustServer& dialog) {
  using theme::TextStyle;
  const auto p = theme::palette(app.state().view.theme);
  // With less than px(480) available the width is still px(480), and the empty Dummy claims it; a
  // wider region is used in full.
  const float width = std::max(px(480), ImGui::GetContentRegionAvail().x);
  ImGui::Dummy({width, 0});

  ui::text(fmt::format("First time connecting to {} ({})", dialog.server_address, dialog.host),
           {.color = p.text, .strong = true, .size = 14.5f}, width);
  space(8);
  ui::text("Verify this server's TLS certificate fingerprint before enrolling your device:",
           {.style = TextStyle::Small, .color = p.text_secondary}, width);
  space(6);
  {
    Frame frame({.fill = p.surface, .stroke = p.accent, .rounding = 8, .margin_x = {10, 10}, .margin_y = {10, 10},
                 .width = width});
    ui::text(dialog.fingerprint, {.style = TextStyle::Small, .color = p.accent_text}, frame.inner_width());
  }
  space(8);
  const TextLook note{.style = TextStyle::Small, .color = p.muted};
  ui::text(fmt::format("When you trust this server, {} will authenticate your Linux account over this pinned "
                       "TLS 1.3 connection, automatically issue & save a unique mTLS client certificate in:",
                       app::PRODUCT_NAME),
           note, width);
  ui::text(text::path_to_utf8(dialog.certs_dir), note, width);
  ui::text("and enforce strict Mutual TLS for all future logins.", note, width);

  space(14);
  // Only a click trusts: Enter must not enroll a device with a server the user did not check.
  const bool trust = button("✓ Trust & Enroll Device",
                            {.fill = p.accent, .min_size = {190, 34}, .label = {.style = TextStyle::Button, .strong = true}});
  // Read before Cancel is drawn, because ImGui reports the size of the latest item.
  const float row_height = ImGui::GetItemRectSize().y;
  ImGui::SameLine();
  // Centres Cancel against the trust button: heights of 34 and 22 move it down by 6. The max keeps
  // a taller Cancel from moving up.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (row_height - ImGui::GetFrameHeight()) / 2));
  const bool cancel = button("Cancel");
  if (trust) {
    app.trust_and_enroll();
  } else if (cancel) {
    app.close_modal();
  }
}

}  // namespace orvexa::ui
