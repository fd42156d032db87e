#include "ui/widgets/buttons.hpp"

#include "platform/web_browser.hpp"
#include "text/utf8.hpp"
#include "ui/widgets/item_log.hpp"
#include "ui/widgets/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace orvexa::ui {
namespace {

// The label without its "##id" part.
std::string_view shown(const char* label) {
  std::string_view s(label);
  return s.substr(0, s.find("##"));
}

ImU32 faded(theme::Color c, bool enabled) {
  if (!enabled) c.a = static_cast<std::uint8_t>(c.a * ImGui::GetStyle().DisabledAlpha);
  return theme::u32(c);
}

// The size of a button drawn in its own fill: its caption in its padding, at least its
// least size.
ImVec2 filled_size(ImVec2 caption_size, const ButtonLook& look) {
  const ImGuiStyle& style = ImGui::GetStyle();
  return {std::max(px(look.min_size.x), caption_size.x + style.FramePadding.x * 2),
          std::max(px(look.min_size.y), caption_size.y + style.FramePadding.y * 2)};
}

// A button drawn in its own fill: lighter under the pointer, darker while held.
bool filled_button(const char* label, const ButtonLook& look, bool enabled) {
  const std::string_view caption = shown(label);
  const ImVec2 caption_size = text_size(caption, look.label);
  const ImVec2 size = filled_size(caption_size, look);

  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton(label, size) && enabled;
  ImGui::EndDisabled();
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool held = enabled && ImGui::IsItemActive();

  theme::Color fill = *look.fill;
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
  const theme::Color text = look.text.value_or(theme::WHITE);
  dl->AddText(face(look.label), font_px(look.label), at, faded(text, enabled), caption.data(),
              caption.data() + caption.size());
  return clicked;
}

}  // namespace

bool button(const char* label, const ButtonLook& look, const char* tooltip, bool enabled) {
  bool clicked = false;
  if (look.fill) {
    clicked = filled_button(label, look, enabled);
  } else {
    ImGui::BeginDisabled(!enabled);
    if (look.text) ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(*look.text));
    const ImVec2 size{px(look.min_size.x), px(look.min_size.y)};
    clicked = (look.small ? ImGui::SmallButton(label) : ImGui::Button(label, size)) && enabled;
    if (look.text) ImGui::PopStyleColor();
    ImGui::EndDisabled();
  }
  note_item(ItemKind::Button, label, enabled, false, look.text, look.fill);
  tooltip_on_hover(tooltip);
  return clicked;
}

bool small_button(const char* label, const char* tooltip, bool enabled) {
  return button(label, ButtonLook{.small = true}, tooltip, enabled);
}

bool selectable(const char* label, bool selected, const TextLook& look, const char* tooltip, float max_width) {
  bool clicked = false;
  std::string whole;
  {
    // Labels are often names, which may hold line breaks: the row stays one line high.
    const std::string line = text::one_line(label);
    TextScope scope(look);
    const ImVec2 size = ImGui::CalcTextSize(line.c_str(), nullptr, true);
    if (max_width <= 0.0f || size.x <= max_width) {
      clicked = ImGui::Selectable(line.c_str(), selected, ImGuiSelectableFlags_None, size);
    } else {
      // The caption drawn shortened where the toolkit would draw it, over a selectable with none.
      const ImGuiWindow* window = ImGui::GetCurrentWindow();
      const ImVec2 min{window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset};
      const ImVec2 max{min.x + max_width, min.y + size.y};
      ImGui::PushID(line.c_str());
      clicked = ImGui::Selectable("##shortened", selected, ImGuiSelectableFlags_None, {max_width, size.y});
      ImGui::PopID();
      whole = shown(line.c_str());
      ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), min, max, max.x, max.x, whole.c_str(),
                                whole.c_str() + whole.size(), &size);
    }
  }
  note_item(ItemKind::Selectable, label, true, selected, look.color);
  tooltip_on_hover(tooltip ? tooltip : whole.empty() ? nullptr : whole.c_str());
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
  const ImU32 colour = look.color ? theme::u32(*look.color) : ImGui::GetColorU32(ImGuiCol_Text);
  auto* dl = ImGui::GetWindowDrawList();
  dl->AddText(face(look), font_px(look), min, colour, caption.data(), caption.data() + caption.size());
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const float y = min.y + size.y - 1.0f;
    dl->AddLine({min.x, y}, {min.x + size.x, y}, colour, 1.0f);
  }
  note_item(ItemKind::Link, label, true, false, look.color);
  return clicked;
}

void hyperlink(std::string_view text, const std::string& url, const TextLook& look) {
  const std::string label = std::string(text) + "##link";
  const bool clicked = link(label.c_str(), look);
  tooltip_on_hover(url.c_str());
  if (clicked) platform::open_web_page(url);
}

std::optional<bool> check_box(const char* label, bool value) {
  const bool changed = ImGui::Checkbox(label, &value);
  note_item(ItemKind::Check, label, true, value);
  if (!changed) return std::nullopt;
  return value;
}

float button_width(const char* label, bool) {
  return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

float button_width(const char* label, const ButtonLook& look) {
  return look.fill ? filled_size(text_size(shown(label), look.label), look).x : button_width(label, look.small);
}

float selectable_width(const char* label, theme::TextStyle style) {
  // As the toolkit draws a selectable: in the style's font at that font's own size.
  ImFont* font = theme::font(style);
  const std::string_view text = shown(label);
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

}  // namespace orvexa::ui
