// The sign-in form: server, credentials, certificate options, the error box and the button.

#include "ui/views/sign_in_form.hpp"
#include "text/path_text.hpp"

#include "app/identity.hpp"
#include "endpoint/endpoint.hpp"
#include "text/utf8.hpp"
#include "tls/cert_bundle.hpp"
#include "ui/views/app_field.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace orvexa::ui {
namespace {

using theme::TextStyle;
using app::TextField;

// Shortcuts only: the protocol field beside the list still takes free text.
constexpr std::array PROTOCOL_PRESETS = {"quic://", "orvexad://", "https://"};
// The largest logo size before UI scaling. The pixel sizes below give each image's aspect, and the
// two themes' logos differ in shape.
const ImVec2 LOGO_MAX{235, 56};
const ImVec2 LOGO_DARK_PIXELS{495, 140};
const ImVec2 LOGO_LIGHT_PIXELS{501, 119};
constexpr const char* SIGN_IN = "🔓  Sign In & Access Files";
constexpr const char* AUTHENTICATING = "Authenticating over QUIC + mTLS...";

// The result is a view into the text passed in, which must outlive it.
std::string_view trimmed(std::string_view text) { return text::trim_white_space(text); }

// The TLS name as the sign-in sends it: trimmed, none when blank.
std::optional<std::string_view> server_name_override(const app::SignInForm& form) {
  // The view points into the form's own string, so it is good only while that text is unchanged. A
  // name of spaces alone counts as blank.
  const auto name = trimmed(form.tls_server_name);
  if (name.empty()) return std::nullopt;
  return name;
}

void label(std::string_view text, const theme::ThemePalette& p) {
  ui::text(text, {.style = TextStyle::Small, .color = p.text_secondary});
}

void heading(std::string_view text, theme::Color color) {
  ui::text(text, {.style = TextStyle::Small, .color = color, .strong = true});
}



// Moves the cursor so that the item sits in the middle of the column. In a column of 400 an item
// of 198 starts 101 in; one of 420 starts at the column's left edge instead of 10 before it.
void centred(float column_left, float column_width, float item_width) {
  ImGui::SetCursorPosX(column_left + std::max(0.0f, (column_width - item_width) / 2));
}

void separator(float width) {
  // Read before Dummy, which moves the cursor on. The line goes straight to the draw list and
  // takes no room in the layout, so Dummy reserves its row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({width, 1});
  ImGui::GetWindowDrawList()->AddLine(at, {at.x + width, at.y}, ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

void header(const app::OrvexaApp& app, const ViewContext& ctx, const theme::ThemePalette& p, float width) {
  // Kept because each centred item moves the cursor's x; the header puts it back at the end for
  // what follows.
  const float left = ImGui::GetCursorPosX();
  const bool dark = app.state().view.theme == theme::ThemeMode::Dark;
  const auto& logo = dark ? ctx.brand.logo_dark : ctx.brand.logo_light;
  if (logo) {
    const ImVec2 pixels = dark ? LOGO_DARK_PIXELS : LOGO_LIGHT_PIXELS;
    // The smaller ratio keeps the logo within both limits. At scale 1 the dark one is bound by
    // height, 56 / 140 = 0.4, giving 198 by 56; the light one by width, 235 / 501, giving 235 by
    // about 55.8.
    const float scale = std::min(px(LOGO_MAX.x) / pixels.x, px(LOGO_MAX.y) / pixels.y);
    const ImVec2 size{pixels.x * scale, pixels.y * scale};
    centred(left, width, size.x);
    ImGui::Image(*logo, size);
  } else {
    // Without a logo texture the product name stands in its place, measured with the same look it
    // is drawn with so that it centres.
    const TextLook title{.style = TextStyle::Heading, .color = p.text, .strong = true, .size = 22.0f};
    centred(left, width, text_size(app::PRODUCT_NAME, title).x);
    ui::text(app::PRODUCT_NAME, title);
  }
  space(6);
  const TextLook tagline{.style = TextStyle::Small, .color = p.muted};
  const char* tag = "Secure QUIC + mTLS Remote Linux File Rezizodu";
  centred(left, width, text_size(tag, tagline).x);
  ui::text(tag, tagline);
  ImGui::SetCursorPosX(left);
}

void server_connection(app::OrvexaApp& app, const theme::ThemePalette& p, float width) {
  const app::SignInForm& form = app.state().form;
  heading("SERVER CONNECTION", p.accent_text);
  space(6);

  // Label, field and preset arrow form one item, so the address column can be placed beside them
  // with SameLine.
  ImGui::BeginGroup();
  label("Protocol", p);
  app_field(app, "##protocol", TextField::Protocol, form.protocol, {.hint = "quic://", .width = px(82)});
  ImGui::SameLine(0, 0);
  ImGui::SetNextItemWidth(px(18));
  // The choice is applied after the list has closed, so all presets are compared with the same
  // protocol text while the loop runs.
  std::optional<const char*> preset_chosen;
  // NoPreview leaves only the arrow, which touches the field: 82 and 18 make a column of 100.
  // EndCombo may be called only when BeginCombo returned true.
  if (ImGui::BeginCombo("##protocol_preset_box", nullptr, ImGuiComboFlags_NoPreview)) {
    for (const char* preset : PROTOCOL_PRESETS) {
      if (ImGui::Selectable(preset, form.protocol == preset)) preset_chosen = preset;
      note_item(ItemKind::Selectable, preset);
    }
    ImGui::EndCombo();
  }
  note_item("##protocol_preset_box");
  if (preset_chosen) app.set_text(TextField::Protocol, *preset_chosen);
  ImGui::EndGroup();

  ImGui::SameLine(0, px(6));
  ImGui::BeginGroup();
  // The column's label sits at its top, not on the baseline of the protocol field beside it.
  ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
  label("Server IP Address or URL", p);
  // A scheme typed in front of the address is moved into the protocol field by the controller.
  app_field(app, "##server", TextField::Server, form.server_input,
             {.hint = "203.0.113.10:4433 or files.example.com/var/www", .width = std::max(width - px(134), px(190))});
  ImGui::EndGroup();

  space(6);
  // Taken after the fields and the preset choice, so the parse uses the form as it stands at this
  // point.
  const app::SignInForm& now = app.state().form;
  // Parsed anew each frame, and only to show feedback: the result is not kept. The protocol,
  // address and optional TLS name are judged together, as the name shown comes from the parsed
  // endpoint.
  const auto endpoint =
      endpoint::ServerEndpoint::parse_with_protocol(now.protocol, now.server_input, server_name_override(now));
  if (endpoint.ok()) {
    std::string line = fmt::format("Target: {}  •  SNI: {}", endpoint.value().display_address(),
                                   endpoint.value().server_name);
    if (endpoint.value().path) line += fmt::format("  •  Start: {}", endpoint.value().path->str());
    Frame frame({.fill = p.accent_soft, .rounding = 6, .margin_x = {10, 10}, .margin_y = {5, 5}});
    // The wrap width leaves out the frame's left and right margins, 10 each.
    ui::text(line, {.style = TextStyle::Monospace, .color = p.accent_text}, width - px(20));
  } else if (!trimmed(now.server_input).empty()) {
    const std::string warning = fmt::format("⚠ {}", endpoint.error());
    ui::text(warning, {.style = TextStyle::Small, .color = p.warning}, width);
  }
}

// True when Enter was pressed as one of the two fields let go of the keyboard.
bool credentials(app::OrvexaApp& app, const ViewContext& ctx, const theme::ThemePalette& p, float width) {
  const app::SignInForm& form = app.state().form;
  heading("SERVER ACCOUNT CREDENTIALS", p.accent_text);
  space(6);
  label("Username (local Linux user on server)", p);
  const auto user = app_field(app, "##username", TextField::Username, form.username,
                               {.hint = "e.g. tarnell", .width = width});
  space(8);
  label("Password", p);
  // The 72 taken off leaves room for the Show or Hide button on the same row.
  const auto password = app_field(app, "##password", TextField::Password, form.password,
                                   {.hint = "Server account password", .width = width - px(72),
                                    .password = !form.show_password});
  ImGui::SameLine();
  if (button(form.show_password ? "Hide" : "Show")) app.toggle_show_password();

  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  // Both must happen in the same frame. Leaving a field with the mouse lets go of it without
  // Enter, and Enter pressed while neither field lets go does not count, so neither alone signs
  // in.
  const bool submit = enter && (user.deactivated || password.deactivated);

  space(6);
  // The result holds a value only when the box was changed, and that value may be false, so the
  // optional is tested first and then read.
  if (const auto remember = check_box("Remember server & username", form.remember_profile)) {
    app.set_remember_profile(*remember);
  }
  ImGui::SameLine();
  ui::text("(password never saved)", {.style = TextStyle::Small, .color = p.muted});
  return submit;
}

// Draws a row with the toggle and a status badge, then the options panel when it is open or
// needed. The folder and whether it is a custom one come from the current input, so both can
// change as the form is edited.
void certificates(app::OrvexaApp& app, const theme::ThemePalette& p, float width) {
  const app::AppState& s = app.state();
  const auto [folder, custom] = app.effective_certs_dir_for_current_input();
  // What the disk last said of that folder; the controller asks again when the form changes.
  const bool enrolled = s.sign_in.checked_folder == folder && s.sign_in.enrolled;

  const std::string toggle = fmt::format("{} mTLS Certificates & TLS Options", s.form.cert_options_open ? "▾" : "▸");
  const TextLook toggle_look{.style = TextStyle::Body, .color = p.text_secondary, .strong = true};
  bool toggled = false;
  {
    TextScope scope(toggle_look);
    // The width is limited to the text, as a Selectable would otherwise fill the row and leave no
    // place for the badge.
    toggled = ImGui::Selectable(toggle.c_str(), false, 0, {text_size(toggle, toggle_look).x, 0});
  }
  note_item(ItemKind::Selectable, "cert_options");
  ImGui::SameLine();
  // Enrolled wins for either kind of folder. Without certificates a custom folder is an error,
  // since they were expected there, while an automatic one merely waits for the first login.
  const auto [badge, badge_colour] = enrolled ? std::pair{"✓ mTLS enrolled", p.success}
                                     : custom ? std::pair{"✕ custom certs missing", p.danger}
                                              : std::pair{"⚡ Auto-enroll on first login", p.accent_text};
  ui::text(badge, {.style = TextStyle::Small, .color = badge_colour, .strong = true});
  if (toggled) app.toggle_cert_options();

  // A custom folder without certificates shows the panel even when it is toggled shut, so the
  // field that has to be corrected stays in view.
  if (!s.form.cert_options_open && !(custom && !enrolled)) return;
  space(4);
  Frame frame({.fill = p.surface, .stroke = p.border, .rounding = 8, .margin_x = {10, 10}, .margin_y = {10, 10},
               .width = width});
  const float inner = frame.inner_width();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The folder wraps within the frame, leaving room for Reset at the row's right end.
  const bool offer_reset = enrolled && !custom;
  // With an inner width of 488, a button of 50 and spacing of 8, the text wraps at 430 and the
  // button starts at 438, ending flush with the frame. With no button the text has all 488.
  const float reset_width = offer_reset ? button_width("Reset", true) + spacing : 0.0f;
  // In screen coordinates: an offset given to SameLine inside the frame's group would count the
  // group's indent twice.
  const float row_left = ImGui::GetCursorScreenPos().x;
  ui::text(fmt::format("Active certs: {}", text::path_to_utf8(folder)), {.style = TextStyle::Monospace, .color = p.muted},
           inner - reset_width);
  if (offer_reset) {
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({row_left + inner - button_width("Reset", true), ImGui::GetCursorScreenPos().y});
    if (small_button("Reset", "Remove saved certs for this server to re-enroll")) {
      app.reset_enrolled_certs_for_current_server();
    }
  }
  space(6);
  ui::text("Custom mTLS Certs Dir Override (optional — leave blank for automatic enrollment)",
           {.style = TextStyle::Small, .color = p.text_secondary}, inner);
  // Tested without trimming, so even a single space brings up the Auto button.
  const bool typed = !s.form.certs_dir.empty();
  // Each button is counted with the gap before it, so field and buttons together fill the inner
  // width. In a narrow frame the field stops shrinking at 80.
  const float buttons = button_width("Browse...") + spacing + (typed ? button_width("Auto", true) + spacing : 0.0f);
  app_field(app, "##certs_dir", TextField::CertsDir, s.form.certs_dir,
            {.hint = "Auto per-server (recommended)", .width = std::max(px(80), inner - buttons)});
  ImGui::SameLine();
  if (button("Browse...")) app.prompt_certs_dir_dialog();
  if (typed) {
    ImGui::SameLine();
    // Clearing the text is what returns to the automatic folder; there is no separate switch for
    // it.
    if (small_button("Auto", "Switch back to automatic per-server enrollment")) app.set_text(TextField::CertsDir, "");
  }
  space(6);
  label("TLS Server Name / SNI Override (optional)", p);
  app_field(app, "##tls_server_name", TextField::ServerName, s.form.tls_server_name,
            {.hint = "Auto-derived from IP/URL if blank", .width = inner});
}

// Draws nothing without a login error. Otherwise it shows the message, a reset button when one is
// offered, and at most one notice about lockout or attempts left.
void error_box(app::OrvexaApp& app, const theme::ThemePalette& p, float width) {
  const app::AppState& s = app.state();
  if (!s.sign_in.login_error) return;
  space(10);
  // Carried out after the frame has closed, since the reset starts a new sign-in and the box still
  // reads the error and the attempt count while it is drawn.
  bool reset = false;
  {
    Frame frame({.fill = p.danger_bg, .stroke = p.danger, .rounding = 8, .margin_x = {10, 10}, .margin_y = {10, 10},
                 .width = width});
    const bool dark = s.view.theme == theme::ThemeMode::Dark;
    ui::text(*s.sign_in.login_error, {.color = dark ? theme::WHITE : p.danger, .strong = true}, frame.inner_width());
    note_item("login_error");
    if (s.sign_in.offer_cert_reset) {
      space(6);
      reset = button("🔄 Reset & Re-enroll Server", {.fill = p.accent});
    }
    std::string notice;
    // A running lockout takes the place of the attempt count. Without one, 3 attempts left gives
    // "3 attempt(s) remaining", while a count of 0 or no count gives no notice.
    if (const auto left = app.lockout_seconds_remaining()) {
      notice = fmt::format("Brute-force protection active — retry in {}s", *left);
    } else if (s.sign_in.attempts_remaining && *s.sign_in.attempts_remaining != 0) {
      notice = fmt::format("{} attempt(s) remaining before temporary lockout", *s.sign_in.attempts_remaining);
    }
    if (!notice.empty()) ui::text(notice, {.style = TextStyle::Small, .color = p.warning}, frame.inner_width());
  }
  if (reset) app.reset_certs_and_sign_in();
}

// The button's label, and whether it can be clicked.
std::pair<std::string, bool> sign_in_button_state(const app::OrvexaApp& app) {
  const auto lockout = app.lockout_seconds_remaining();
  // Connecting is tested first, so it sets the caption even if a lockout is running too; either
  // one disables the button.
  if (app.state().sign_in.connecting) return {AUTHENTICATING, false};
  if (lockout) return {fmt::format("Locked ({}s)##sign_in", *lockout), false};
  return {SIGN_IN, true};
}

}  // namespace

// Lays the sections out from top to bottom and holds back an Enter from the credentials until the
// button's state is known. The palette is taken once, so one frame uses the same colours
// throughout.
void render_signin_form(app::OrvexaApp& app, const ViewContext& ctx, float width) {
  const auto p = theme::palette(app.state().view.theme);
  header(app, ctx, p, width);
  space(16);
  separator(width);
  space(12);
  server_connection(app, p, width);
  space(14);
  const bool submit = credentials(app, ctx, p, width);
  space(10);
  certificates(app, p, width);
  error_box(app, p, width);

  space(16);
  // Read after the error box, whose reset button may have started a sign-in; if it is now
  // connecting, the button is already disabled in this frame.
  const auto [caption, enabled] = sign_in_button_state(app);
  // Waiting or locked, it takes the disabled look of the window's buttons, readable in both
  // themes, rather than a faded accent.
  const bool dark = app.state().view.theme == theme::ThemeMode::Dark;
  // The look takes sizes before UI scaling, while the column width is in pixels, hence the
  // division: 762 pixels at scale 1.5 is 508. The height of 40 is given unscaled.
  const ButtonLook look{.fill = enabled ? p.accent : p.widget,
                        .text = enabled || dark ? theme::WHITE : p.text_secondary,
                        .stroke = enabled ? p.accent_bright : p.border,
                        .rounding = 8,
                        .min_size = {width / theme::ui_scale(), 40},
                        .label = {.style = TextStyle::Button, .strong = true, .size = 15.0f}};
  const bool clicked = button(caption.c_str(), look, nullptr, enabled);
  // Enter passes the same test as the button, so it cannot start a second attempt while one is
  // connecting or a lockout runs.
  if (enabled && (clicked || submit)) app.attempt_login();

  render_recent_servers(app, width);
}

}  // namespace orvexa::ui
