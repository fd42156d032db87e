// The sign-in attempt and the certificate folder choice. The outcome of a started sign-in
// arrives later as a backend event (events.cpp).

#include "app/app.hpp"

#include "endpoint/endpoint.hpp"
#include "text/utf8.hpp"
#include "tls/cert_bundle.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orvexa::app {
namespace {

std::string trimmed(std::string_view text) { return std::string(text::trim_white_space(text)); }

// The per-server folders all sit in one folder; only a child of it is ever removed.
bool strictly_inside_servers_folder(const std::filesystem::path& folder) {
  const auto servers = tls::server_certs_dir_for_host("default").parent_path();
  const auto name = folder.filename();
  return folder.parent_path() == servers && !name.empty() && name != "." && name != "..";
}

// Host names are the same server whatever their case.
std::string identity_of(const endpoint::ServerEndpoint& server) {
  std::string text = server.socket_host_port();
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string server_identity(std::string_view address) {
  auto parsed = endpoint::ServerEndpoint::parse(address);
  return parsed ? identity_of(*parsed) : std::string(address);
}

void OrvexaApp::attempt_login() {
  if (connecting) return;
  if (const auto remaining = lockout_seconds_remaining()) {
    login_error = fmt::format("Login temporarily locked due to failed attempts. Retry in {}s.", *remaining);
    return;
  }
  const std::string server = trimmed(server_input);
  if (server.empty()) {
    login_error = "Please enter a server IP address or URL.";
    return;
  }
  const std::string server_name = trimmed(tls_server_name);
  auto parsed = endpoint::ServerEndpoint::parse_with_protocol(
      protocol, server, server_name.empty() ? std::nullopt : std::optional<std::string_view>(tls_server_name));
  if (!parsed) {
    login_error = fmt::format("{:#}", parsed.error());
    return;
  }
  if (trimmed(username).empty() && parsed->username) username = *parsed->username;
  const std::string user = trimmed(username);
  if (user.empty()) {
    login_error = "Please enter your server Linux username (e.g. tarnell).";
    return;
  }
  if (password.empty()) {
    login_error = "Please enter your server account password.";
    return;
  }
  // Tabs of the last server are dropped when another one signs in.
  if (!signed_in_server_.empty() && identity_of(*parsed) != signed_in_server_ &&
      ask_before_dropping_edits(modal::DiscardEdits::Then::SignIn)) {
    return;
  }

  login_error.reset();
  offer_cert_reset = false;
  logged_in = false;
  connecting = true;
  const std::string certs = trimmed(certs_dir);
  std::optional<std::filesystem::path> override_dir;
  if (!certs.empty()) override_dir = tls::expand_tilde_path(certs);
  backend->login(trimmed(protocol), server, server_name, std::move(override_dir), user, password);
}

std::optional<std::uint64_t> OrvexaApp::lockout_seconds_remaining() const {
  if (!lockout_until) return std::nullopt;
  const auto t = now();
  if (*lockout_until <= t) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*lockout_until - t).count();
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(seconds), 1);
}

CertsDirChoice OrvexaApp::effective_certs_dir_for_current_input() const {
  const std::string certs = trimmed(certs_dir);
  if (!certs.empty()) return {tls::expand_tilde_path(certs), true};
  auto parsed = endpoint::ServerEndpoint::parse_with_protocol(protocol, server_input);
  const std::string host = parsed ? parsed->host : trimmed(server_input);
  return {tls::server_certs_dir_for_host(host), false};
}

void OrvexaApp::reset_enrolled_certs_for_current_server() {
  const auto choice = effective_certs_dir_for_current_input();
  if (choice.custom) {
    // The user's own folder stays; the next sign-in enrolls in the automatic one.
    certs_dir.clear();
  } else if (strictly_inside_servers_folder(choice.folder)) {
    std::error_code ignored;
    std::filesystem::remove_all(choice.folder, ignored);
  }
  login_error.reset();
  offer_cert_reset = false;
  push_toast("Cleared old server certs — ready to re-enroll", ToastKind::Info);
}

void OrvexaApp::prompt_certs_dir_dialog() { backend->pick_certs_dir(); }

}  // namespace orvexa::app
