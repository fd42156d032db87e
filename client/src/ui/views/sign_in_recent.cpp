// The RECENT SERVERS rows under the sign-in form.

#include "app/settings_files.hpp"
#include "ui/views/sign_in_form.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/item_log.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <optional>

namespace orvexa::ui {

void render_recent_servers(app::OrvexaApp& app, float width) {
  if (app.saved_profiles.empty()) return;
  const auto p = theme::palette(app.theme);
  widgets::space(16);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({width, 1});
  ImGui::GetWindowDrawList()->AddLine(at, {at.x + width, at.y}, ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
  widgets::space(8);
  widgets::text("RECENT SERVERS", {.style = theme::TextStyle::Small, .color = p.muted, .strong = true});
  widgets::space(4);

  // Both choices wait until every row is drawn, so the list does not change under the loop.
  std::optional<std::size_t> chosen, removed;
  const float remove_width = ImGui::CalcTextSize("×").x + ImGui::GetStyle().FramePadding.x * 2;
  for (std::size_t i = 0; i < app.saved_profiles.size(); ++i) {
    const auto& profile = app.saved_profiles[i];
    ImGui::PushID(static_cast<int>(i));
    const std::string row = fmt::format("{}{}  ({})", profile.protocol, profile.server_input, profile.username);
    if (ImGui::Selectable(row.c_str(), false, 0, {width - remove_width - ImGui::GetStyle().ItemSpacing.x, 0})) {
      chosen = i;
    }
    widgets::note_item(row);
    ImGui::SameLine();
    if (ImGui::SmallButton("×")) removed = i;
    widgets::note_item(fmt::format("× {}", row));
    widgets::hover_text("Remove saved server");
    ImGui::PopID();
  }

  if (chosen) {
    const app::SavedProfile& profile = app.saved_profiles[*chosen];
    app.protocol = profile.protocol;
    app.server_input = profile.server_input;
    app.tls_server_name = profile.tls_server_name;
    app.certs_dir = profile.certs_dir;
    app.username = profile.username;
    app.password.clear();
    app.login_error.reset();
  }
  if (removed) {
    app.saved_profiles.erase(app.saved_profiles.begin() + static_cast<std::ptrdiff_t>(*removed));
    app::persist_saved_profiles(app.saved_profiles);
  }
}

}  // namespace orvexa::ui
