/*
 * Scales points to pixels and places items within a row; RightToLeft keeps a running left edge
 * that each next() moves further left.
 */
#include "ui/widgets/layout.hpp"

#include "theme/theme.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orvexa::ui {

float px(float points) { return points * theme::ui_scale(); }

void space(float points) { ImGui::Dummy({0.0f, px(points)}); }

void vertical_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

// next() has placed the cursor already; a SameLine here would move it.
void vertical_separator_here() { ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical); }

float separator_width() { return 1.0f; }

RightToLeft::RightToLeft() {
  ImGui::SameLine();
  right_ = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  row_y_ = ImGui::GetCursorScreenPos().y;
}

void RightToLeft::next(float width) {
  // With the right edge at 400 and spacing 8, next(50) gives 350 and next(30) then 312.
  if (!first_) right_ -= ImGui::GetStyle().ItemSpacing.x;
  first_ = false;
  right_ -= width;
  // SameLine moves the cursor itself, so the position is set after it.
  ImGui::SameLine();
  ImGui::SetCursorScreenPos({right_, row_y_});
}

theme::Color mix(theme::Color a, theme::Color b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + (y - x) * t + 0.5f); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace orvexa::ui
