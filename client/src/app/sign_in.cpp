// The sign-in attempt and the certificate folder choice. Still to be built.

#include "app/app.hpp"

namespace orvexa::app {

void OrvexaApp::attempt_login() {}
std::optional<std::uint64_t> OrvexaApp::lockout_seconds_remaining() const { return std::nullopt; }
CertsDirChoice OrvexaApp::effective_certs_dir_for_current_input() const { return {}; }
void OrvexaApp::reset_enrolled_certs_for_current_server() {}
void OrvexaApp::prompt_certs_dir_dialog() {}

}  // namespace orvexa::app
