/*
 * Measures and draws text in a look, and notes it in the item log. face() and font_px() turn a
 * look into a font and pixel size for both measuring and direct drawing, so the two agree. text()
 * draws directly; text_within() hands it a line that fits, and otherwise lets the toolkit shorten
 * the line under a TextScope.
 */
#include "ui/widgets/text.hpp"

#include "text/utf8.hpp"
#include "ui/widgets/item_log.hpp"
#include "ui/widgets/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace orvexa::ui {

// Strong changes only the face; font_px still takes its size from `look.style`.
ImFont* face(const TextLook& look) { return theme::font(look.strong ? theme::strong_of(look.style) : look.style); }

float font_px(const TextLook& look) { return px(look.size.value_or(theme::text_size(look.style))); }

ImVec2 text_size(std::string_view text, const TextLook& look, float wrap_width) {
  return face(look)->CalcTextSizeA(font_px(look), FLT_MAX, wrap_width, text.data(), text.data() + text.size());
}

float text_width(std::string_view text, theme::TextStyle style) { return text_size(text, {.style = style}).x; }

void text(std::string_view text, const TextLook& look, float wrap_width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (!window->SkipItems) {
    const ImVec2 size = text_size(text, look, wrap_width);
    const ImVec2 pos{window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset};
    const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
    // Runs before the clip test, so clipped text still takes its space.
    ImGui::ItemSize(size, 0.0f);
    if (ImGui::ItemAdd(bb, 0)) {
      const ImU32 colour = look.color ? theme::u32(*look.color) : ImGui::GetColorU32(ImGuiCol_Text);
      window->DrawList->AddText(face(look), font_px(look), pos, colour, text.data(), text.data() + text.size(),
                                wrap_width);
    }
  }
  // Noted also when clipped or in a window's measuring frame, as the toolkit's own text is.
  note_item(ItemKind::Label, text, true, false, look.color);
}

void text_within(std::string_view text, const TextLook& look, float max_width) {
  // One line, whatever a name holds.
  const std::string line = text::one_line(text);
  const ImVec2 size = text_size(line, look);
  if (size.x <= max_width) {
    // Qualified, because the parameter `text` hides the function.
    ui::text(line, look);
    return;
  }
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // A negative `max_width` counts as 0.
  const float width = std::max(0.0f, max_width);
  const ImVec2 pos{window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset};
  ImGui::ItemSize({width, size.y}, 0.0f);
  const ImRect bb(pos, {pos.x + width, pos.y + size.y});
  if (ImGui::ItemAdd(bb, 0)) {
    // RenderTextEllipsis draws with the current font and text colour, so the look is pushed first.
    TextScope scope(look);
    ImGui::RenderTextEllipsis(window->DrawList, pos, bb.Max, bb.Max.x, bb.Max.x, line.c_str(), nullptr, &size);
  }
  note_item(ItemKind::Label, text, true, false, look.color);
  // A view need not end in a null, which the tooltip call needs.
  const std::string tip(text);
  tooltip_on_hover(tip.c_str());
}

TextScope::TextScope(const TextLook& look) : color_(look.color.has_value()) {
  ImGui::PushFont(face(look));
  if (color_) ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(*look.color));
}

// Pops only what the constructor pushed; `color_` remembers whether a colour was.
TextScope::~TextScope() {
  if (color_) ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace orvexa::ui
