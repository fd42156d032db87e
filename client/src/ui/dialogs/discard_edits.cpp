#include "ui/dialogs/discard_edits.hpp"

#include "theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

namespace orvexa::ui {
namespace {

using Then = app::modal::DiscardEdits::Then;

const char* action_label(Then then) {
  switch (then) {
    case Then::CloseTab: return "Discard & Close";
    case Then::Reload: return "Discard & Reload";
    case Then::SignOut: return "Discard & Sign Out";
    case Then::SignIn: return "Discard & Sign In";
  }
  return "Discard";
}

}  // namespace

void render_discard_edits_dialog(app::OrvexaApp& app, const ViewContext&, const app::modal::DiscardEdits& dialog) {
  const auto p = theme::palette(app.state().view.theme);
  ImGui::TextUnformatted(dialog.names.size() == 1 ? "This file has changes that were not saved:"
                                                  : "These files have changes that were not saved:");
  space(4);
  for (const auto& name : dialog.names) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(p.warning));
    ImGui::BulletText("%s", name.c_str());
    ImGui::PopStyleColor();
  }
  space(4);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(p.text_secondary));
  ImGui::TextUnformatted("Discarding them cannot be undone.");
  ImGui::PopStyleColor();
  ImGui::Separator();
  const bool discard = button(action_label(dialog.then), {.fill = p.danger});
  ImGui::SameLine();
  const bool cancel = button("Cancel");
  if (cancel) {
    app.close_modal();
  } else if (discard) {
    app.discard_edits_and_continue();
  }
}

}  // namespace orvexa::ui
