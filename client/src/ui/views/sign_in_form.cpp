// The sign-in form: server, credentials, certificate options, the error box and the button.

#include "ui/views/sign_in_form.hpp"

#include "app/identity.hpp"
#include "endpoint/endpoint.hpp"
#include "text/path_text.hpp"
#include "text/utf8.hpp"
#include "tls/cert_bundle.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/item_log.hpp"
#include "ui/widgets/text_field.hpp"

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
using widgets::px;
using widgets::space;

constexpr std::array PROTOCOL_PRESETS = {"quic://", "orvexad://", "https://"};
const ImVec2 LOGO_MAX{235, 56};
const ImVec2 LOGO_DARK_PIXELS{495, 140};
const ImVec2 LOGO_LIGHT_PIXELS{501, 119};
constexpr const char* SIGN_IN = "🔓  Sign In & Access Files";
constexpr const char* AUTHENTICATING = "Authenticating over QUIC + mTLS...";

std::string_view trimmed(std::string_view text) { return text::trim_white_space(text); }

// "SFTP://host" typed into the server field: the scheme moves to the protocol field.
std::optional<std::pair<std::string, std::string>> split_typed_scheme(std::string_view typed) {
  const std::string_view text = trimmed(typed);
  const auto at = text.find("://");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string scheme;
  for (char c : text.substr(0, at)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !std::isalnum(u)) return std::nullopt;
    scheme += static_cast<char>(std::tolower(u));
  }
  return std::pair{fmt::format("{}://", scheme), std::string(text.substr(at + 3))};
}

// The TLS name as the sign-in sends it: trimmed, none when blank.
std::optional<std::string_view> server_name_override(const app::OrvexaApp& app) {
  const auto name = trimmed(app.tls_server_name);
  if (name.empty()) return std::nullopt;
  return name;
}

void label(std::string_view text, const theme::ThemePalette& p) {
  widgets::text(text, {.style = TextStyle::Small, .color = p.text_secondary});
}

void heading(std::string_view text, theme::Color color) {
  widgets::text(text, {.style = TextStyle::Small, .color = color, .strong = true});
}

void centred(float column_left, float column_width, float item_width) {
  ImGui::SetCursorPosX(column_left + std::max(0.0f, (column_width - item_width) / 2));
}

void separator(float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({width, 1});
  ImGui::GetWindowDrawList()->AddLine(at, {at.x + width, at.y}, ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

void header(const app::OrvexaApp& app, const ViewContext& ctx, const theme::ThemePalette& p, float width) {
  const float left = ImGui::GetCursorPosX();
  const bool dark = app.theme == theme::ThemeMode::Dark;
  const auto& logo = dark ? ctx.brand.logo_dark : ctx.brand.logo_light;
  if (logo) {
    const ImVec2 pixels = dark ? LOGO_DARK_PIXELS : LOGO_LIGHT_PIXELS;
    const float scale = std::min(px(LOGO_MAX.x) / pixels.x, px(LOGO_MAX.y) / pixels.y);
    const ImVec2 size{pixels.x * scale, pixels.y * scale};
    centred(left, width, size.x);
    ImGui::Image(*logo, size);
  } else {
    const widgets::TextLook title{.style = TextStyle::Heading, .color = p.text, .strong = true, .size = 22.0f};
    centred(left, width, widgets::text_size(app::PRODUCT_NAME, title).x);
    widgets::text(app::PRODUCT_NAME, title);
  }
  space(6);
  const widgets::TextLook tagline{.style = TextStyle::Small, .color = p.muted};
  const char* tag = "Secure QUIC + mTLS Remote Linux File Rezizodu";
  centred(left, width, widgets::text_size(tag, tagline).x);
  widgets::text(tag, tagline);
  ImGui::SetCursorPosX(left);
}

void server_connection(app::OrvexaApp& app, const theme::ThemePalette& p, float width) {
  heading("SERVER CONNECTION", p.accent_text);
  space(6);

  ImGui::BeginGroup();
  label("Protocol", p);
  widgets::text_field("##protocol", app.protocol, {.hint = "quic://", .width = px(82)});
  ImGui::SameLine(0, 0);
  ImGui::SetNextItemWidth(px(18));
  if (ImGui::BeginCombo("##protocol_preset_box", nullptr, ImGuiComboFlags_NoPreview)) {
    for (const char* preset : PROTOCOL_PRESETS) {
      if (ImGui::Selectable(preset, app.protocol == preset)) app.protocol = preset;
      widgets::note_item(preset);
    }
    ImGui::EndCombo();
  }
  widgets::note_item("##protocol_preset_box");
  ImGui::EndGroup();

  ImGui::SameLine(0, px(6));
  ImGui::BeginGroup();
  // The column's label sits at its top, not on the baseline of the protocol field beside it.
  ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
  label("Server IP Address or URL", p);
  // A scheme typed in front of the address is moved into the protocol field as it is typed.
  widgets::text_field("##server", app.server_input,
                      {.hint = "203.0.113.10:4433 or files.example.com/var/www", .width = std::max(width - px(134), px(190))},
                      [&app](std::string& text) {
                        if (auto split = split_typed_scheme(text)) {
                          app.protocol = std::move(split->first);
                          text = std::move(split->second);
                        }
                      });
  ImGui::EndGroup();

  space(6);
  const auto endpoint = endpoint::ServerEndpoint::parse_with_protocol(app.protocol, app.server_input,
                                                                      server_name_override(app));
  if (endpoint.ok()) {
    std::string line = fmt::format("Target: {}  •  SNI: {}", endpoint.value().display_address(),
                                   endpoint.value().server_name);
    if (endpoint.value().path) line += fmt::format("  •  Start: {}", endpoint.value().path->str());
    widgets::Frame frame({.fill = p.accent_soft, .rounding = 6, .margin_x = {10, 10}, .margin_y = {5, 5}});
    widgets::text(line, {.style = TextStyle::Monospace, .color = p.accent_text}, width - px(20));
    widgets::note_item(line);
  } else if (!trimmed(app.server_input).empty()) {
    const std::string warning = fmt::format("⚠ {}", endpoint.error());
    widgets::text(warning, {.style = TextStyle::Small, .color = p.warning}, width);
    widgets::note_item(warning);
  }
}

// True when Enter was pressed as one of the two fields let go of the keyboard.
bool credentials(app::OrvexaApp& app, const ViewContext& ctx, const theme::ThemePalette& p, float width) {
  heading("SERVER ACCOUNT CREDENTIALS", p.accent_text);
  space(6);
  label("Username (local Linux user on server)", p);
  const auto user = widgets::text_field("##username", app.username, {.hint = "e.g. tarnell", .width = width});
  space(8);
  label("Password", p);
  const auto password = widgets::text_field(
      "##password", app.password,
      {.hint = "Server account password", .width = width - px(72), .password = !app.show_password});
  ImGui::SameLine();
  if (widgets::button(app.show_password ? "Hide" : "Show")) app.show_password = !app.show_password;

  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  const bool submit = enter && (user.deactivated || password.deactivated);

  space(6);
  ImGui::Checkbox("Remember server & username", &app.remember_profile);
  widgets::note_item("Remember server & username");
  ImGui::SameLine();
  widgets::text("(password never saved)", {.style = TextStyle::Small, .color = p.muted});
  return submit;
}

void certificates(app::OrvexaApp& app, const theme::ThemePalette& p, float width) {
  const auto [folder, custom] = app.effective_certs_dir_for_current_input();
  const bool enrolled = tls::CertBundlePaths::from_dir(folder).exists_for_client();

  const std::string toggle = fmt::format("{} mTLS Certificates & TLS Options", app.cert_options_open ? "▾" : "▸");
  const widgets::TextLook toggle_look{.style = TextStyle::Body, .color = p.text_secondary, .strong = true};
  ImGui::PushFont(theme::font(TextStyle::Strong));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(p.text_secondary));
  if (ImGui::Selectable(toggle.c_str(), false, 0, {widgets::text_size(toggle, toggle_look).x, 0})) {
    app.cert_options_open = !app.cert_options_open;
  }
  ImGui::PopStyleColor();
  ImGui::PopFont();
  widgets::note_item("cert_options");
  ImGui::SameLine();
  const auto [badge, badge_colour] = enrolled ? std::pair{"✓ mTLS enrolled", p.success}
                                     : custom ? std::pair{"✕ custom certs missing", p.danger}
                                              : std::pair{"⚡ Auto-enroll on first login", p.accent_text};
  widgets::text(badge, {.style = TextStyle::Small, .color = badge_colour, .strong = true});
  widgets::note_item(badge);

  if (!app.cert_options_open && !(custom && !enrolled)) return;
  space(4);
  widgets::Frame frame({.fill = p.surface, .stroke = p.border, .rounding = 8, .margin_x = {10, 10},
                        .margin_y = {10, 10}, .width = width});
  widgets::text(fmt::format("Active certs: {}", text::path_to_utf8(folder)),
                {.style = TextStyle::Monospace, .color = p.muted});
  if (enrolled && !custom) {
    ImGui::SameLine();
    if (widgets::small_button("Reset")) app.reset_enrolled_certs_for_current_server();
    widgets::hover_text("Remove saved certs for this server to re-enroll");
  }
  space(6);
  widgets::text("Custom mTLS Certs Dir Override (optional — leave blank for automatic enrollment)",
                {.style = TextStyle::Small, .color = p.text_secondary}, frame.inner_width());
  widgets::text_field("##certs_dir", app.certs_dir, {.hint = "Auto per-server (recommended)", .width = width - px(140)});
  ImGui::SameLine();
  if (widgets::button("Browse...")) app.backend->pick_certs_dir();
  if (!app.certs_dir.empty()) {
    ImGui::SameLine();
    if (widgets::small_button("Auto")) app.certs_dir.clear();
    widgets::hover_text("Switch back to automatic per-server enrollment");
  }
  space(6);
  label("TLS Server Name / SNI Override (optional)", p);
  widgets::text_field("##tls_server_name", app.tls_server_name,
                      {.hint = "Auto-derived from IP/URL if blank", .width = width - px(24)});
}

void error_box(app::OrvexaApp& app, const theme::ThemePalette& p, float width) {
  if (!app.login_error) return;
  space(10);
  widgets::Frame frame({.fill = p.danger_bg, .stroke = p.danger, .rounding = 8, .margin_x = {10, 10},
                        .margin_y = {10, 10}, .width = width});
  const bool dark = app.theme == theme::ThemeMode::Dark;
  widgets::text(*app.login_error, {.color = dark ? theme::WHITE : p.danger, .strong = true}, frame.inner_width());
  widgets::note_item("login_error");
  if (app.offer_cert_reset) {
    space(6);
    if (widgets::filled_button("🔄 Reset & Re-enroll Server", {.fill = p.accent})) {
      app.reset_enrolled_certs_for_current_server();
      app.attempt_login();
    }
  }
  std::string notice;
  if (const auto left = app.lockout_seconds_remaining()) {
    notice = fmt::format("Brute-force protection active — retry in {}s", *left);
  } else if (app.attempts_remaining && *app.attempts_remaining != 0) {
    notice = fmt::format("{} attempt(s) remaining before temporary lockout", *app.attempts_remaining);
  }
  if (!notice.empty()) {
    widgets::text(notice, {.style = TextStyle::Small, .color = p.warning}, frame.inner_width());
    widgets::note_item(notice);
  }
}

// The button's label, and whether it can be clicked.
std::pair<std::string, bool> sign_in_button_state(const app::OrvexaApp& app) {
  const auto lockout = app.lockout_seconds_remaining();
  if (app.connecting) return {AUTHENTICATING, false};
  if (lockout) return {fmt::format("Locked ({}s)##sign_in", *lockout), false};
  return {SIGN_IN, true};
}

}  // namespace

void render_signin_form(app::OrvexaApp& app, const ViewContext& ctx, float width) {
  const auto p = theme::palette(app.theme);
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
  const auto [caption, enabled] = sign_in_button_state(app);
  const bool clicked = widgets::filled_button(
      caption.c_str(),
      {.fill = p.accent, .stroke = p.accent_bright, .rounding = 8, .min_size = {width / theme::ui_scale(), 40},
       .label = {.style = TextStyle::Button, .strong = true, .size = 15.0f}},
      enabled);
  if (enabled && (clicked || submit)) app.attempt_login();

  render_recent_servers(app, width);
}

}  // namespace orvexa::ui
