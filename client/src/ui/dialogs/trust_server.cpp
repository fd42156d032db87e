#include "ui/dialogs/trust_server.hpp"

#include "app/identity.hpp"
#include "text/path_text.hpp"
#include "text/utf8.hpp"
#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/item_log.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

namespace orvexa::ui {
namespace {

std::string trimmed(std::string_view text) { return std::string(text::trim_white_space(text)); }

// Enrolls with the sign-in form as it is now, pinned to the fingerprint the user was shown.
void trust_and_enroll(app::OrvexaApp& app, const app::modal::TrustServer& dialog) {
  app.connecting = true;
  app.login_error.reset();
  app.backend->enroll_and_login(trimmed(app.protocol), trimmed(app.server_input), trimmed(app.tls_server_name),
                                dialog.certs_dir, dialog.fingerprint, trimmed(app.username), app.password);
}

}  // namespace

void render_trust_server_dialog(app::OrvexaApp& app, const ViewContext&, app::modal::TrustServer& dialog,
                                bool& keep_open) {
  using theme::TextStyle;
  const auto p = theme::palette(app.theme);
  const float width = std::max(widgets::px(480), ImGui::GetContentRegionAvail().x);
  ImGui::Dummy({width, 0});

  widgets::text(fmt::format("First time connecting to {} ({})", dialog.server_address, dialog.host),
                {.color = p.text, .strong = true, .size = 14.5f}, width);
  widgets::space(8);
  widgets::text("Verify this server's TLS certificate fingerprint before enrolling your device:",
                {.style = TextStyle::Small, .color = p.text_secondary}, width);
  widgets::space(6);
  {
    widgets::Frame frame({.fill = p.surface, .stroke = p.accent, .rounding = 8, .margin_x = {10, 10},
                          .margin_y = {10, 10}, .width = width});
    widgets::text(dialog.fingerprint, {.style = TextStyle::Small, .color = p.accent_text}, frame.inner_width());
    widgets::note_item(dialog.fingerprint);
  }
  widgets::space(8);
  const widgets::TextLook note{.style = TextStyle::Small, .color = p.muted};
  widgets::text(fmt::format("When you trust this server, {} will authenticate your Linux account over this pinned "
                            "TLS 1.3 connection, automatically issue & save a unique mTLS client certificate in:",
                            app::PRODUCT_NAME),
                note, width);
  widgets::text(text::path_to_utf8(dialog.certs_dir), note, width);
  widgets::text("and enforce strict Mutual TLS for all future logins.", note, width);

  widgets::space(14);
  // Only a click trusts: Enter must not enroll a device with a server the user did not check.
  if (widgets::filled_button("✓ Trust & Enroll Device",
                             {.fill = p.accent, .min_size = {190, 34}, .label = {.style = TextStyle::Button,
                                                                                  .strong = true}})) {
    trust_and_enroll(app, dialog);
    keep_open = false;
  }
  const float row_height = ImGui::GetItemRectSize().y;
  ImGui::SameLine();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (row_height - ImGui::GetFrameHeight()) / 2));
  if (widgets::button("Cancel")) keep_open = false;
}

}  // namespace orvexa::ui
