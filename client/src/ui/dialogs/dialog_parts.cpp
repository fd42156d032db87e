#include "ui/dialogs/dialog_parts.hpp"

#include "local_fs/local_fs.hpp"
#include "text/utf8.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/item_log.hpp"

#include <imgui.h>

namespace orvexa::ui::dialogs {

bool confirm_row(const char* confirm, theme::Color fill, bool& keep_open) {
  const bool confirmed = widgets::filled_button(confirm, {.fill = fill});
  ImGui::SameLine();
  if (widgets::button("Cancel")) keep_open = false;
  return confirmed;
}

std::string used_name(std::string_view typed) { return std::string(text::trim_white_space(typed)); }

std::optional<std::string> name_problem(std::string_view name, app::PaneSide side) {
  if (name == "." || name == "..") return std::string("\".\" and \"..\" are not names of their own: type another name.");
  if (name.find('\0') != std::string_view::npos) return std::string("A name cannot contain a NUL character.");
  if (name.find('/') != std::string_view::npos) {
    return std::string("A name cannot contain \"/\": type the name of one item in this folder.");
  }
  // A local name also follows the platform's own rules (on Windows no "\" and no drive).
  if (side == app::PaneSide::Local && !local_fs::is_plain_name(name)) {
    return std::string("Not a plain file name here: type the name of one item in this folder.");
  }
  return std::nullopt;
}

void name_problem_line(const std::optional<std::string>& problem, const theme::ThemePalette& palette) {
  if (!problem) return;
  widgets::space(4);
  widgets::text(*problem, {.style = theme::TextStyle::Small, .color = palette.danger});
  widgets::note_item(*problem);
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
