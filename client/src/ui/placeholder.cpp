/*
 * Prints the given text in the theme's disabled colour and then restores the colour.
 */
#include "ui/placeholder.hpp"

#include <imgui.h>

namespace orvexa::ui {

void placeholder(const char* what) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(what);
  ImGui::PopStyleColor();
}

}  // namespace orvexa::ui
