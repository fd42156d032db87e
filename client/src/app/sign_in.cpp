// The sign-in attempt and the certificate folder choice. The outcome of a started sign-in
// arrives later as a backend event (events.cpp).

#include "app/app.hpp"
#include "app/settings_files.hpp"

#include "endpoint/endpoint.hpp"
#include "text/utf8.hpp"
#include "tls/cert_bundle.hpp"

#include <fmt/format.h>

#include <cctype>
#include <system_error>

namespace orvexa::app {
namespace {

std::string trimmed(std::string_view text) { return std::string(text::trim_white_space(text)); }

// The per-server folders all sit in one folder; only a child of it is ever removed.
bool strictly_inside_servers_folder(const std::filesystem::path& folder) {
  // The parent of any one host's folder is the shared folder, so "default" serves only to find it.
  // The test compares path text. A trailing slash leaves an empty name and ".." leads back out,
  // yet both have the right parent, hence the checks on the name.
  const auto servers = tls::server_certs_dir_for_host("default").parent_path();
  const auto name = folder.filename();
  return folder.parent_path() == servers && !name.empty() && name != "." && name != "..";
}

// Host names are the same server whatever their case.
std::string identity_of(const endpoint::ServerEndpoint& server) {
  // Only ASCII letters are lowered, so "Host" and "host" give one identity while other bytes stay
  // as they are.
  std::string text = server.socket_host_port();
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "SFTP://host" typed into the server field: the scheme moves to the protocol field.
std::optional<std::pair<std::string, std::string>> split_typed_scheme(std::string_view typed) {
  const std::string_view text = text::trim_white_space(typed);
  const auto at = text.find("://");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string scheme;
  for (char c : text.substr(0, at)) {
    // The character functions need a non-negative value, which a plain char may not have. The 0x80
    // test keeps locale-dependent letters out.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !std::isalnum(u)) return std::nullopt;
    scheme += static_cast<char>(std::tolower(u));
  }
  return std::pair{fmt::format("{}://", scheme), std::string(text.substr(at + 3))};
}

// Where a field that holds what was typed keeps its text.
std::string* plain_text(AppState& s, TextField field) {
  // The result points into `s`, so writing through it changes the form directly. The two dialog
  // fields give null because their text is not simply stored.
  switch (field) {
    case TextField::Protocol: return &s.form.protocol;
    case TextField::Server: return &s.form.server_input;
    case TextField::ServerName: return &s.form.tls_server_name;
    case TextField::CertsDir: return &s.form.certs_dir;
    case TextField::Username: return &s.form.username;
    case TextField::Password: return &s.form.password;
    case TextField::Filter: return &s.search.filter_text;
    case TextField::RemotePath: return &s.remote.path_text;
    case TextField::LocalPath: return &s.local.path_text;
    case TextField::DialogName:
    case TextField::OctalMode: break;
  }
  return nullptr;
}

}  // namespace

// An address that does not parse stands for itself, with its case unchanged.
std::string server_identity(std::string_view address) {
  auto parsed = endpoint::ServerEndpoint::parse(address);
  return parsed ? identity_of(*parsed) : std::string(address);
}

std::string OrvexaApp::set_text(TextField field, std::string text) {
  // These two hold what the controller makes of the typing, not the typing itself.
  if (field == TextField::DialogName) return set_dialog_name(std::move(text));
  if (field == TextField::OctalMode) return set_octal_text(std::move(text));
  if (field == TextField::Server) {
    // A scheme typed in front of the address moves into the protocol field as it is typed.
    if (auto split = split_typed_scheme(text)) {
      s_.form.protocol = std::move(split->first);
      text = std::move(split->second);
    }
  }
  std::string* held = plain_text(s_, field);
  if (!held) return {};
  *held = std::move(text);
  // These three fields decide which certificate folder applies, as
  // effective_certs_dir_for_current_input shows, so a change to one of them makes the enrollment
  // answer stale.
  if (field == TextField::Protocol || field == TextField::Server || field == TextField::CertsDir) check_enrollment();
  return *held;
}

void OrvexaApp::toggle_show_password() { s_.form.show_password = !s_.form.show_password; }

void OrvexaApp::set_remember_profile(bool remember) { s_.form.remember_profile = remember; }

void OrvexaApp::toggle_cert_options() {
  s_.form.cert_options_open = !s_.form.cert_options_open;
  // What the section shows of the folder is asked of the disk afresh.
  if (s_.form.cert_options_open) check_enrollment(EnrollmentCheck::Again);
}

void OrvexaApp::choose_profile(std::size_t index) {
  const auto& profiles = s_.sign_in.saved_profiles;
  if (index >= profiles.size()) return;
  const SavedProfile profile = profiles[index];
  SignInForm& form = s_.form;
  form.protocol = profile.protocol;
  form.server_input = profile.server_input;
  form.tls_server_name = profile.tls_server_name;
  form.certs_dir = profile.certs_dir;
  form.username = profile.username;
  // A password typed for the previous choice must not go to the server of this profile.
  form.password.clear();
  s_.sign_in.login_error.reset();
  check_enrollment();
}

void OrvexaApp::forget_profile(std::size_t index) {
  auto& profiles = s_.sign_in.saved_profiles;
  if (index >= profiles.size()) return;
  profiles.erase(profiles.begin() + static_cast<std::ptrdiff_t>(index));
  // The list is saved at once, so the profile does not come back at the next start.
  save_profiles();
}

// The checks run in order, and the first that fails leaves its message in `login_error` and sends
// nothing. The status changes to connecting only after all have passed. A call made while a
// sign-in is under way is ignored, so two never overlap.
void OrvexaApp::attempt_login() {
  SignInStatus& sign_in = s_.sign_in;
  SignInForm& form = s_.form;
  if (sign_in.connecting) return;
  if (const auto remaining = lockout_seconds_remaining()) {
    sign_in.login_error = fmt::format("Login temporarily locked due to failed attempts. Retry in {}s.", *remaining);
    return;
  }
  const std::string server = trimmed(form.server_input);
  if (server.empty()) {
    sign_in.login_error = "Please enter a server IP address or URL.";
    return;
  }
  const std::string server_name = trimmed(form.tls_server_name);
  // A server name of only spaces counts as none given.
  auto parsed = endpoint::ServerEndpoint::parse_with_protocol(
      form.protocol, server,
      server_name.empty() ? std::nullopt : std::optional<std::string_view>(form.tls_server_name));
  if (!parsed) {
    sign_in.login_error = fmt::format("{:#}", parsed.error());
    return;
  }
  // A user name inside the address is used only when the field is blank. It is written into the
  // form, so "bob@host" also fills in the field.
  if (trimmed(form.username).empty() && parsed->username) form.username = *parsed->username;
  const std::string user = trimmed(form.username);
  if (user.empty()) {
    sign_in.login_error = "Please enter your server Linux username (e.g. tarnell).";
    return;
  }
  // The password is tested and sent exactly as typed, since spaces at its ends may belong to it.
  if (form.password.empty()) {
    sign_in.login_error = "Please enter your server account password.";
    return;
  }
  // Tabs of the last server are dropped when another one signs in.
  if (!signed_in_server_.empty() && identity_of(*parsed) != signed_in_server_ &&
      ask_before_dropping_edits(modal::DiscardEdits::Then::SignIn)) {
    // Signing in again to the same server never reaches the question, because the identity is
    // compared first. Nothing in the sign-in status has changed yet, so stopping here leaves it as
    // it was.
    return;
  }

  sign_in.login_error.reset();
  sign_in.offer_cert_reset = false;
  // From here transfers are refused, since they check this flag, until a sign-in succeeds.
  sign_in.logged_in = false;
  sign_in.connecting = true;
  const std::string certs = trimmed(form.certs_dir);
  // Left empty, this tells the backend that no folder was chosen by the user.
  std::optional<std::filesystem::path> override_dir;
  if (!certs.empty()) override_dir = tls::expand_tilde_path(certs);
  backend_->login(trimmed(form.protocol), server, server_name, std::move(override_dir), user, form.password);
}

// None when there is no lockout or its end has been reached.
std::optional<std::uint64_t> OrvexaApp::lockout_seconds_remaining() const {
  const auto& lockout_until = s_.sign_in.lockout_until;
  if (!lockout_until) return std::nullopt;
  const auto t = now();
  if (*lockout_until <= t) return std::nullopt;
  // The cast drops fractions: 2.9 seconds left gives 2, and 0.4 gives 0, which the next line lifts
  // to 1 so that a running lockout never reads "0s".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*lockout_until - t).count();
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(seconds), 1);
}

CertsDirChoice OrvexaApp::effective_certs_dir_for_current_input() const {
  const SignInForm& form = s_.form;
  const std::string certs = trimmed(form.certs_dir);
  // A folder typed by the user wins and is marked custom, which later keeps it from being removed.
  if (!certs.empty()) return {tls::expand_tilde_path(certs), true};
  auto parsed = endpoint::ServerEndpoint::parse_with_protocol(form.protocol, form.server_input);
  // While the address does not parse, for instance when half typed, its trimmed text stands in for
  // the host.
  const std::string host = parsed ? parsed->host : trimmed(form.server_input);
  return {tls::server_certs_dir_for_host(host), false};
}

// True means that a removal was started, not that it is done; the outcome comes later under
// `purpose`. False means that nothing was touched, which holds for every custom folder.
bool OrvexaApp::remove_automatic_certs(const CertsDirChoice& choice, LocalOpPurpose purpose) {
  if (choice.custom || !strictly_inside_servers_folder(choice.folder)) return false;
  start_local_op(purpose, net::local_op::RemoveTree{choice.folder});
  return true;
}

void OrvexaApp::reset_enrolled_certs_for_current_server() {
  s_.sign_in.login_error.reset();
  s_.sign_in.offer_cert_reset = false;
  const auto choice = effective_certs_dir_for_current_input();
  if (remove_automatic_certs(choice, LocalOpPurpose::ResetCerts)) return;
  // The user's own folder stays; the next sign-in enrolls in the automatic one.
  if (choice.custom) set_text(TextField::CertsDir, "");
  // Reached only when no removal was started; otherwise the function has already returned with the
  // disk work pending.
  push_toast("Cleared old server certs — ready to re-enroll", ToastKind::Info);
}

void OrvexaApp::reset_certs_and_sign_in() {
  // The sign-in waits until the old certificates are gone, or it would offer them again.
  if (remove_automatic_certs(effective_certs_dir_for_current_input(), LocalOpPurpose::ResetCertsThenSignIn)) {
    s_.sign_in.login_error.reset();
    s_.sign_in.offer_cert_reset = false;
    return;
  }
  // No automatic folder is being removed here, so there is nothing to wait for. The reset empties
  // a custom folder field first, so the sign-in that follows uses the automatic folder.
  reset_enrolled_certs_for_current_server();
  attempt_login();
}

void OrvexaApp::prompt_certs_dir_dialog() { backend_->pick_certs_dir(); }

// Does nothing unless the trust dialog is the open modal.
void OrvexaApp::trust_and_enroll() {
  const auto* dialog = open_dialog<modal::TrustServer>(s_.overlays.modal);
  if (dialog == nullptr) return;
  const SignInForm& form = s_.form;
  s_.sign_in.connecting = true;
  s_.sign_in.login_error.reset();
  // The folder and fingerprint come from the dialog, so what is enrolled is what it held; the
  // other values are read from the form.
  backend_->enroll_and_login(trimmed(form.protocol), trimmed(form.server_input), trimmed(form.tls_server_name),
                             dialog->certs_dir, dialog->fingerprint, trimmed(form.username), form.password);
  // Closed last, because `dialog` refers to the contents of this modal and the call above still
  // reads them.
  s_.overlays.modal.reset();
}

}  // namespace orvexa::app
