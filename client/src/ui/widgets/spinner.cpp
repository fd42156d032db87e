#include "ui/widgets/spinner.hpp"

#include <cmath>

namespace orvexa::ui {

void spinner(ImU32 color) {
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  const ImVec2 centre{pos.x + size / 2, pos.y + size / 2};
  const float radius = size / 2 - 1.5f;
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  auto* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + 3.14159265f * 1.5f, 24);
  draw->PathStroke(color, 0, 2.0f);
}

}  // namespace orvexa::ui
