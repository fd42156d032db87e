// Navigation and history of both panes, and opening remote items. Still to be built: each
// operation does nothing yet.

#include "app/app.hpp"

namespace orvexa::app {

void OrvexaApp::navigate_to(const RemotePath&, History) {}
void OrvexaApp::go_back() {}
void OrvexaApp::go_forward() {}
void OrvexaApp::go_up() {}
void OrvexaApp::refresh_current_dir() {}
void OrvexaApp::silent_refresh_remote() {}
void OrvexaApp::open_remote_entry(const FileEntry&) {}
void OrvexaApp::open_in_editor(const FileEntry&) {}
void OrvexaApp::open_properties(const PanePath&) {}
void OrvexaApp::navigate_local(const std::filesystem::path&, History) {}
void OrvexaApp::local_go_back() {}
void OrvexaApp::local_go_forward() {}
void OrvexaApp::local_go_up() {}
void OrvexaApp::refresh_local_dir() {}

}  // namespace orvexa::app
