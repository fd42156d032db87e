/*
 * Draws text, buttons, links and framed areas on top of ImGui, mostly by reserving a toolkit item
 * and painting over its rectangle through the window's draw list. Looks give sizes in points,
 * which px() scales; a Frame's width and the wrap width are already pixels. The button and link
 * functions end by noting the toolkit's last item, so no other item may be submitted before that
 * note. A Frame works by scope: its constructor opens a group and its destructor paints behind it.
 */
#include "ui/widgets/controls.hpp"

#include "ui/widgets/item_log.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace orvexa::ui::widgets {
namespace {

ImFont* face(const TextLook& look) { return theme::font(look.strong ? theme::TextStyle::Strong : look.style); }

float font_px(const TextLook& look) { return px(look.size.value_or(theme::text_size(look.style))); }

// Painting straight to the draw list bypasses the toolkit's own dimming, so it is applied here:
// with DisabledAlpha 0.6 an alpha of 200 becomes 120.
ImU32 faded(theme::Color c, bool enabled) {
  if (!enabled) c.a = static_cast<std::uint8_t>(c.a * ImGui::GetStyle().DisabledAlpha);
  return theme::u32(c);
}

// The label without its "##id" part.
std::string_view shown(const char* label) {
  // Without "##" find gives npos and substr keeps the whole label; "Save##3" gives "Save". The
  // result points into `label`.
  std::string_view s(label);
  return s.substr(0, s.find("##"));
}

}  // namespace

float px(float points) { return points * theme::ui_scale(); }

void space(float points) { ImGui::Dummy({0.0f, px(points)}); }

// Adding 0.5 before the truncating cast rounds to nearest: from 200 to 0 with t = 0.15 gives
// 170.5, stored as 170. `t` must stay within 0 and 1, or a channel can leave the 0 to 255 range.
theme::Color mix(theme::Color a, theme::Color b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + (y - x) * t + 0.5f); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

ImVec2 text_size(std::string_view text, const TextLook& look, float wrap_width) {
  return face(look)->CalcTextSizeA(font_px(look), FLT_MAX, wrap_width, text.data(), text.data() + text.size());
}

void text(std::string_view text, const TextLook& look, float wrap_width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImVec2 size = text_size(text, look, wrap_width);
  // Taken before ItemSize moves the cursor; the offset lines the text up with framed widgets on
  // the same row.
  const ImVec2 pos{window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset};
  const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
  // Space is taken even when ItemAdd reports the text clipped, so scrolling does not change the
  // layout.
  ImGui::ItemSize(size, 0.0f);
  if (!ImGui::ItemAdd(bb, 0)) return;
  window->DrawList->AddText(face(look), font_px(look), pos, theme::u32(look.color), text.data(),
                            text.data() + text.size(), wrap_width);
}

bool filled_button(const char* label, const ButtonLook& look, bool enabled) {
  const std::string_view caption = shown(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 caption_size = text_size(caption, look.label);
  // FramePadding is in pixels already, min_size in points: a 50 pixel caption with padding 8 needs
  // 66, but a minimum of 100 points at scale 1.5 makes it 150.
  const ImVec2 size{std::max(px(look.min_size.x), caption_size.x + style.FramePadding.x * 2),
                    std::max(px(look.min_size.y), caption_size.y + style.FramePadding.y * 2)};

  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton(label, size) && enabled;
  ImGui::EndDisabled();
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool held = enabled && ImGui::IsItemActive();

  theme::Color fill = look.fill;
  // A held button is usually hovered too, so held is tested first.
  if (held) {
    fill = mix(fill, theme::BLACK, 0.15f);
  } else if (hovered) {
    fill = mix(fill, theme::WHITE, 0.12f);
  }
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  auto* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, faded(fill, enabled), px(look.rounding));
  if (look.stroke) dl->AddRect(min, max, faded(*look.stroke, enabled), px(look.rounding), 0, 1.0f);
  const ImVec2 at{min.x + (size.x - caption_size.x) / 2, min.y + (size.y - caption_size.y) / 2};
  dl->AddText(face(look.label), font_px(look.label), at, faded(look.text, enabled), caption.data(),
              caption.data() + caption.size());
  note_item(label, enabled);
  return clicked;
}

bool button(const char* label) {
  const bool clicked = ImGui::Button(label);
  note_item(label);
  return clicked;
}

bool small_button(const char* label) {
  const bool clicked = ImGui::SmallButton(label);
  note_item(label);
  return clicked;
}

bool link(const char* label, const TextLook& look) {
  const std::string_view caption = shown(label);
  const ImVec2 size = text_size(caption, look);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos{window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset};
  ImGui::SetCursorScreenPos(pos);
  const bool clicked = ImGui::InvisibleButton(label, size);
  const ImVec2 min = ImGui::GetItemRectMin();
  auto* dl = ImGui::GetWindowDrawList();
  dl->AddText(face(look), font_px(look), min, theme::u32(look.color), caption.data(), caption.data() + caption.size());
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const float y = min.y + size.y - 1.0f;
    dl->AddLine({min.x, y}, {min.x + size.x, y}, theme::u32(look.color), 1.0f);
  }
  note_item(label);
  return clicked;
}

void hover_text(const char* tip) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
}

// Rings of falling alpha, widest and faintest outside.
void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset, float blur,
                  theme::Color color) {
  constexpr int RINGS = 10;
  for (int i = RINGS; i >= 1; --i) {
    // With a blur of 20 the rings grow by 10 down to 1 pixel; at alpha 255 the innermost adds 51,
    // and the overlapping rings build up the dark middle.
    const float grow = blur * 0.5f * static_cast<float>(i) / RINGS;
    const float weight = 1.0f - static_cast<float>(i - 1) / RINGS;
    const auto alpha = static_cast<std::uint8_t>(color.a * weight * weight * 2.0f / RINGS);
    dl->AddRectFilled({min.x + offset.x - grow, min.y + offset.y - grow}, {max.x + offset.x + grow, max.y + offset.y + grow},
                      theme::u32(color.with_alpha(alpha)), rounding + grow);
  }
}

Frame::Frame(const FrameLook& look) : look_(look) {
  auto* dl = ImGui::GetWindowDrawList();
  // Content goes to channel 1 and the background later to channel 0, which Merge puts underneath.
  // A splitter per frame lets frames nest.
  splitter_.Split(dl, 2);
  splitter_.SetCurrentChannel(dl, 1);
  start_ = ImGui::GetCursorScreenPos();
  const float outer = look_.width.value_or(ImGui::GetContentRegionAvail().x);
  inner_width_ = std::max(1.0f, outer - px(look_.margin_x.x + look_.margin_x.y));
  ImGui::SetCursorScreenPos({start_.x + px(look_.margin_x.x), start_.y + px(look_.margin_y.x)});
  ImGui::BeginGroup();
}

Frame::~Frame() {
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  const float right = look_.width ? start_.x + *look_.width : inner_max.x + px(look_.margin_x.y);
  const ImVec2 max{right, inner_max.y + px(look_.margin_y.y)};

  auto* dl = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(dl, 0);
  const float rounding = px(look_.rounding);
  if (look_.fill) dl->AddRectFilled(start_, max, theme::u32(*look_.fill), rounding);
  if (look_.stroke) dl->AddRect(start_, max, theme::u32(*look_.stroke), rounding, 0, 1.0f);
  splitter_.Merge(dl);

  // One item covers the whole frame, margins included, so the parent places what follows after it.
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy({max.x - start_.x, max.y - start_.y});
}

}  // namespace orvexa::ui::widgets
