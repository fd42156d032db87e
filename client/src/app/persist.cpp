#include "app/app.hpp"
#include "app/settings_files.hpp"

namespace orvexa::app {

void OrvexaApp::save_settings() const { write_settings_file(AppSettings{theme, split_local_pane}); }

void OrvexaApp::save_current_profile() {
  app::remember_profile(saved_profiles, profile_from_form(protocol, server_input, tls_server_name, certs_dir, username));
  persist_saved_profiles(saved_profiles);
}

}  // namespace orvexa::app
