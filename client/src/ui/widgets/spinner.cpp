/*
 * Draws a three-quarter ring whose start angle follows the toolkit's clock, so it turns only while
 * frames are drawn.
 */
#include "ui/widgets/spinner.hpp"

#include "theme/theme.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orvexa::ui {

void spinner(theme::Color color) {
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  const float radius = size * 0.4f;
  const ImVec2 centre{pos.x + size / 2, pos.y + size / 2};
  // 6 radians a second, about one turn in 1.05 seconds.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  auto* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 16);
  dl->PathStroke(theme::u32(color), 0, std::max(1.5f, size / 8));
}

}  // namespace orvexa::ui
