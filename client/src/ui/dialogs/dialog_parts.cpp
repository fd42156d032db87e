#include "ui/dialogs/dialog_parts.hpp"

#include "ui/views/app_field.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

namespace orvexa::ui::dialogs {

ConfirmRow confirm_row(const char* confirm, theme::Color fill) {
  ConfirmRow row;
  row.confirmed = button(confirm, {.fill = fill});
  ImGui::SameLine();
  row.cancelled = button("Cancel");
  return row;
}

void name_field(app::OrvexaApp& app, const char* id, const std::string& name, const char* hint, float width) {
  app_field(app, id, app::TextField::DialogName, name, {.hint = hint, .width = width});
}

void name_problem_line(const std::string& typed, app::PaneSide side, const theme::ThemePalette& palette,
                       float width) {
  const std::string name = app::used_name(typed);
  const auto problem = name.empty() ? std::nullopt : app::name_problem(name, side);
  // The room for the reason is kept when there is none, so the dialog keeps its size and
  // place as the user types.
  const TextLook look{.style = theme::TextStyle::Small, .color = palette.danger};
  const float room = 2 * text_size("Ag", look).y;
  space(4);
  const float top = ImGui::GetCursorPosY();
  if (problem) ui::text(*problem, look, width);
  ImGui::SetCursorPosY(top);
  ImGui::Dummy({width, room});
}

void keep_keyboard_in_next_field() {
  // The toolkit hands the keyboard over in the next frame, taking it from whatever is active
  // then; asking while the pointer is busy would take it from the button being clicked.
  if (ImGui::IsAnyItemActive()) return;
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    if (ImGui::IsMouseDown(button) || ImGui::IsMouseReleased(button)) return;
  }
  ImGui::SetKeyboardFocusHere();
}

}  // namespace orvexa::ui::dialogs
