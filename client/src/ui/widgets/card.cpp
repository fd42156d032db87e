#include "ui/widgets/card.hpp"

#include "theme/theme.hpp"

#include <algorithm>

namespace orvexa::ui {

CardFrame::CardFrame(const FrameLook& look, const char* id) : look_(look) {
  const float s = theme::ui_scale();
  margin_ = {look.margin.x * s, look.margin.y * s};
  start_ = ImGui::GetCursorScreenPos();
  splitter_.Split(ImGui::GetWindowDrawList(), 2);
  splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  ImGui::PushID(id);
  ImGui::SetCursorScreenPos({start_.x + margin_.x, start_.y + margin_.y});
  ImGui::BeginGroup();
}

CardFrame::~CardFrame() {
  ImGui::EndGroup();
  ImGui::PopID();
  const ImVec2 content = ImGui::GetItemRectMax();
  const ImVec2 max{std::max(content.x + margin_.x, start_.x + look_.min_width), content.y + margin_.y};
  auto* dl = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start_, max, theme::u32(look_.fill), look_.rounding * theme::ui_scale());
  dl->AddRect(start_, max, theme::u32(look_.stroke), look_.rounding * theme::ui_scale(), 0, look_.stroke_width);
  splitter_.Merge(dl);
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy({max.x - start_.x, max.y - start_.y});
}

}  // namespace orvexa::ui
