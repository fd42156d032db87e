/*
 * Paints a frame around a scope of content, and a soft shadow behind a whole window. Frame's
 * constructor splits the draw list, insets the cursor and opens a group; its destructor measures
 * the group, paints behind it and hands the parent one item of the full size. Frames must
 * therefore close in reverse order, in the window they were opened in. The window shadow gets a
 * layer of its own, since a window's draw list is clipped to that window.
 */
#include "ui/widgets/frame.hpp"

#include "theme/theme.hpp"
#include "ui/widgets/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace orvexa::ui {

// Rings of falling alpha, widest and faintest outside.
void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset, float blur,
                  theme::Color color) {
  constexpr int RINGS = 10;
  for (int i = RINGS; i >= 1; --i) {
    const float grow = blur * 0.5f * static_cast<float>(i) / RINGS;
    const float weight = 1.0f - static_cast<float>(i - 1) / RINGS;
    const auto alpha = static_cast<std::uint8_t>(color.a * weight * weight * 2.0f / RINGS);
    dl->AddRectFilled({min.x + offset.x - grow, min.y + offset.y - grow},
                      {max.x + offset.x + grow, max.y + offset.y + grow}, theme::u32(color.with_alpha(alpha)),
                      rounding + grow);
  }
}

// Begin with a name already used in this frame appends to that window, so each shadowed window
// needs its own `layer_id`.
void paint_window_shadow(ImGuiWindow* window, const char* layer_id, const ShadowLook& look) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  // NoInputs lets clicks through the display-sized layer; without NoFocusOnAppearing it would take
  // the focus when first shown.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::Begin(layer_id, nullptr, flags);
  ImGuiWindow* layer = ImGui::GetCurrentWindow();
  paint_shadow(layer->DrawList, window->Pos, {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y},
               px(look.rounding), {px(look.offset.x), px(look.offset.y)}, px(look.blur), look.color);
  ImGui::End();
  ImGui::BringWindowToDisplayBehind(layer, window);
}

Frame::Frame(const FrameLook& look) : look_(look) {
  auto* dl = ImGui::GetWindowDrawList();
  splitter_.Split(dl, 2);
  splitter_.SetCurrentChannel(dl, 1);
  start_ = ImGui::GetCursorScreenPos();
  const float outer = look_.width.value_or(ImGui::GetContentRegionAvail().x);
  // 300 pixels with margins of 10 and 10 points at scale 2 leave 260. Kept at 1 or more, because a
  // wrap width of 0 would mean no wrapping.
  inner_width_ = std::max(1.0f, outer - px(look_.margin_x.x + look_.margin_x.y));
  ImGui::SetCursorScreenPos({start_.x + px(look_.margin_x.x), start_.y + px(look_.margin_y.x)});
  ImGui::BeginGroup();
}

Frame::~Frame() {
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  // A given width holds even when the content is wider; otherwise the right edge follows the
  // content.
  const float right = look_.width ? start_.x + *look_.width : inner_max.x + px(look_.margin_x.y);
  const ImVec2 max{right, inner_max.y + px(look_.margin_y.y)};

  auto* dl = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(dl, 0);
  const float rounding = px(look_.rounding);
  if (look_.fill) dl->AddRectFilled(start_, max, theme::u32(*look_.fill), rounding);
  if (look_.stroke) dl->AddRect(start_, max, theme::u32(*look_.stroke), rounding, 0, look_.stroke_width);
  splitter_.Merge(dl);

  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy({max.x - start_.x, max.y - start_.y});
}

}  // namespace orvexa::ui
