// Steps of the frame and of start-up whose modules are not in the program yet. Each keeps the
// place and size it will fill, so the frame order and the panel layout hold already; a module
// that lands replaces its entry here.

#include "app/app.hpp"
#include "app/identity.hpp"
#include "app/settings_files.hpp"

#include <imgui.h>

namespace orvexa::app {
namespace {

void placeholder(const char* what) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(what);
  ImGui::PopStyleColor();
}

}  // namespace

std::optional<AppSettings> read_settings_file() { return std::nullopt; }
std::vector<SavedProfile> read_profiles_file() { return {}; }

// Events are taken off the queue every frame so it never grows; their effects on the state
// arrive with the event handling.
void OrvexaApp::apply_backend_event(net::BackendEvent) {}

void OrvexaApp::render_signin_top_bar() { placeholder(PRODUCT_NAME); }
void OrvexaApp::render_signin_footer() { placeholder("Sign-in footer"); }
void OrvexaApp::render_signin_card() { placeholder("Sign-in"); }
void OrvexaApp::handle_shortcuts(const FrameRows&) {}
void OrvexaApp::render_top_toolbar(const FrameRows&) { placeholder("Toolbar"); }
void OrvexaApp::render_bottom_panel(std::size_t) { placeholder("Transfers and status"); }
void OrvexaApp::render_sidebar() { placeholder("Sidebar"); }
void OrvexaApp::render_central(const FrameRows&) { placeholder("Panes"); }
void OrvexaApp::complete_drag(const std::optional<DropTarget>&) { drag.reset(); }
void OrvexaApp::upload_dropped_files(const std::vector<std::filesystem::path>&) {}
void OrvexaApp::render_context_menu(const FrameRows&) {}
void OrvexaApp::render_modals() {}
void OrvexaApp::render_toasts() {}

// Sorting and the name filter come with the row preparation; until then the rows are the
// listings in arrival order.
FrameRows OrvexaApp::prepare_rows() const {
  return FrameRows{local_entries, search_mode ? search_results : remote_entries};
}

}  // namespace orvexa::app
