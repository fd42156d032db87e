// The RECENT SERVERS rows under the sign-in form.

#include "ui/views/sign_in_form.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <optional>

namespace orvexa::ui {

void render_recent_servers(app::OrvexaApp& app, float width) {
  const auto& profiles = app.state().sign_in.saved_profiles;
  if (profiles.empty()) return;
  const auto p = theme::palette(app.state().view.theme);
  space(16);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({width, 1});
  ImGui::GetWindowDrawList()->AddLine(at, {at.x + width, at.y}, ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
  space(8);
  ui::text("RECENT SERVERS", {.style = theme::TextStyle::Small, .color = p.muted, .strong = true});
  space(4);

  // Both choices wait until every row is drawn, so the list does not change under the loop.
  std::optional<std::size_t> chosen, removed;
  const float remove_width = ImGui::CalcTextSize("×").x + ImGui::GetStyle().FramePadding.x * 2;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const auto& profile = profiles[i];
    ImGui::PushID(static_cast<int>(i));
    const std::string row = fmt::format("{}{}  ({})", profile.protocol, profile.server_input, profile.username);
    if (ImGui::Selectable(row.c_str(), false, 0, {width - remove_width - ImGui::GetStyle().ItemSpacing.x, 0})) {
      chosen = i;
    }
    note_item(ItemKind::Selectable, row);
    ImGui::SameLine();
    if (ImGui::SmallButton("×")) removed = i;
    note_item(ItemKind::Button, fmt::format("× {}", row));
    tooltip_on_hover("Remove saved server");
    ImGui::PopID();
  }

  if (chosen) app.choose_profile(*chosen);
  if (removed) app.forget_profile(*removed);
}

}  // namespace orvexa::ui
