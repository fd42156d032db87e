// The settings and profiles files are written off the window thread, in the order of the
// changes, so a slow disk never holds up a frame and the newest state is what stays.

#include "app/app.hpp"
#include "app/settings_files.hpp"

namespace orvexa::app {

void OrvexaApp::save_settings() {
  backend_->write_in_background(
      [settings = AppSettings{s_.view.theme, s_.view.split_local_pane}] { write_settings_file(settings); });
}

void OrvexaApp::save_current_profile() {
  const SignInForm& f = s_.form;
  auto& profiles = s_.sign_in.saved_profiles;
  app::remember_profile(profiles,
                        profile_from_form(f.protocol, f.server_input, f.tls_server_name, f.certs_dir, f.username));
  save_profiles();
}

void OrvexaApp::save_profiles() {
  backend_->write_in_background([profiles = s_.sign_in.saved_profiles] { persist_saved_profiles(profiles); });
}

}  // namespace orvexa::app
