/*
 * Wraps ImGui widgets with styling, and notes labels, buttons, selectables, fields and links in a
 * log. The common path is to push the look, submit the item, pop the look, then call report_item()
 * and, where there is a tooltip, tooltip_on_hover(). That order matters: the report reads the
 * toolkit's last item, and the tooltip goes onto the last reported one. The log is a shared
 * pointer variable; while it is null, nothing is noted. The width functions measure without
 * drawing, for RightToLeft::next(), which takes a width before its item exists.
 */
#include "ui/widgets/widgets.hpp"

#include "platform/web_browser.hpp"
#include "ui/geometry.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace orvexa::ui {
namespace {

ItemLog* g_log = nullptr;

std::string_view visible_part(std::string_view label) {
  // Keeps the caption: "Open##2" gives "Open".
  const auto hashes = label.find("##");
  return hashes == std::string_view::npos ? label : label.substr(0, hashes);
}

void push_button_look(const ButtonLook& look) {
  if (look.fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, theme::vec4(*look.fill));
    // A filled button keeps its colour family when hovered or pressed, a little lighter.
    auto lighter = [](theme::Color c, int by) {
      // Added as int and capped, so 250 + 18 becomes 255 instead of wrapping to 12.
      auto up = [by](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v + by)); };
      return theme::Color{up(c.r), up(c.g), up(c.b), c.a};
    };
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::vec4(lighter(*look.fill, 18)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme::vec4(lighter(*look.fill, 36)));
  }
  if (look.text) ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(*look.text));
}

// Must match push_button_look: a fill pushed three colours and a text colour one, so both make
// four. The look must not change in between.
void pop_button_look(const ButtonLook& look) { ImGui::PopStyleColor((look.fill ? 3 : 0) + (look.text ? 1 : 0)); }

}  // namespace

const DrawnItem* ItemLog::find(std::string_view label) const {
  // Searched from the end, so a label drawn twice gives its latest item. The pointer is good until
  // `items` changes.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->label == label) return &*it;
  }
  return nullptr;
}

const DrawnItem* ItemLog::containing(std::string_view part) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->label.find(part) != std::string::npos) return &*it;
  }
  return nullptr;
}

std::vector<const DrawnItem*> ItemLog::starting_with(std::string_view prefix) const {
  std::vector<const DrawnItem*> out;
  for (const auto& item : items) {
    if (item.label.starts_with(prefix)) out.push_back(&item);
  }
  return out;
}

void set_item_log(ItemLog* log) { g_log = log; }

void report_item(ItemKind kind, std::string_view label, bool enabled, bool selected, std::optional<theme::Color> text,
                 std::optional<theme::Color> fill) {
  if (!g_log) return;
  // Copies the label, so the caller's text need not outlive the call.
  g_log->items.push_back(DrawnItem{.kind = kind,
                                   .label = std::string(visible_part(label)),
                                   .rect = last_item_rect(),
                                   .enabled = enabled,
                                   .selected = selected,
                                   .text = text,
                                   .fill = fill,
                                   .tooltip = {}});
}

app::Rect last_item_rect() { return {to_vec2(ImGui::GetItemRectMin()), to_vec2(ImGui::GetItemRectMax())}; }

void tooltip_on_hover(const char* text) {
  if (!text) return;
  if (g_log && !g_log->items.empty()) g_log->items.back().tooltip = text;
  // AllowWhenDisabled lets a disabled button still explain itself.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

TextScope::TextScope(const TextLook& look) : color_(look.color.has_value()) {
  ImGui::PushFont(theme::font(look.style));
  if (color_) ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(*look.color));
}

// A colour was pushed only when the look has one, so it is popped only then.
TextScope::~TextScope() {
  if (color_) ImGui::PopStyleColor();
  ImGui::PopFont();
}

void label(std::string_view text, const TextLook& look) {
  {
    TextScope scope(look);
    // Takes the text as it is: a "%" is not read as a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
  }
  report_item(ItemKind::Label, text, true, false, look.color);
}

bool button(const char* label, const ButtonLook& look, const char* tooltip, bool enabled) {
  // Called for enabled buttons too, so that EndDisabled has its pair.
  ImGui::BeginDisabled(!enabled);
  push_button_look(look);
  const bool clicked = look.small ? ImGui::SmallButton(label) : ImGui::Button(label);
  pop_button_look(look);
  ImGui::EndDisabled();
  report_item(ItemKind::Button, label, enabled, false, look.text, look.fill);
  tooltip_on_hover(tooltip);
  return clicked && enabled;
}

bool small_button(const char* label, const char* tooltip, bool enabled) {
  return button(label, ButtonLook{.small = true}, tooltip, enabled);
}

bool selectable(const char* label, bool selected, const TextLook& look, const char* tooltip) {
  bool clicked = false;
  {
    TextScope scope(look);
    // Without a size a Selectable would fill the rest of the row. Measured under the scope, since
    // the font decides it; `true` leaves out the "##" part.
    const ImVec2 size = ImGui::CalcTextSize(label, nullptr, true);
    clicked = ImGui::Selectable(label, selected, ImGuiSelectableFlags_None, size);
  }
  report_item(ItemKind::Selectable, label, true, selected, look.color);
  tooltip_on_hover(tooltip);
  return clicked;
}

void vertical_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

void vertical_separator_here() { ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical); }

namespace {
int grow_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    // Growing may move the characters, so Buf is pointed at the new storage.
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}
}  // namespace

bool text_field(const char* id, const char* hint, std::string& text, float width, int flags) {
  ImGui::SetNextItemWidth(width);
  // The toolkit edits the caller's string in place; the + 1 counts the terminating null.
  const bool changed = ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1,
                                                flags | ImGuiInputTextFlags_CallbackResize, grow_string, &text);
  // Noted by its hint when it has one; null and empty both count as none.
  report_item(ItemKind::TextField, hint && *hint ? std::string_view(hint) : std::string_view(id));
  return changed;
}

void spinner(theme::Color color) {
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  const float radius = size * 0.4f;
  const ImVec2 centre{pos.x + size / 2, pos.y + size / 2};
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  auto* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 16);
  // The 1.5 pixel minimum applies to lines under 12 pixels high.
  dl->PathStroke(theme::u32(color), 0, std::max(1.5f, size / 8));
}

void hyperlink(std::string_view text, const std::string& url, const TextLook& look) {
  bool clicked = false;
  {
    TextScope scope(look);
    const std::string shown(text);
    // Placed on the row's text line, as a label would be.
    const float baseline = ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset;
    // Hides the parameter `text` within this block; the report below uses the parameter again.
    const ImVec2 text = ImGui::CalcTextSize(shown.c_str());
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 pos{start.x, start.y + baseline};
    // Covers the line from its top: with a baseline offset of 4 and text 16 high, the button is 20
    // high and the text starts 4 down.
    const ImVec2 size{text.x, text.y + baseline};
    // The id comes from the text, so links with equal text need separate ID scopes.
    clicked = ImGui::InvisibleButton(("##link_" + shown).c_str(), size);
    const bool hovered = ImGui::IsItemHovered();
    auto* dl = ImGui::GetWindowDrawList();
    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    dl->AddText(pos, col, shown.c_str());
    if (hovered) {
      dl->AddLine({pos.x, pos.y + text.y}, {pos.x + text.x, pos.y + text.y}, col);
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::SetTooltip("%s", url.c_str());
    }
  }
  report_item(ItemKind::Link, text, true, false, look.color);
  if (clicked) platform::open_web_page(url);
}

float text_width(std::string_view text, theme::TextStyle style) {
  ImFont* font = theme::font(style);
  const float size = font->FontSize;
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

float button_width(const char* label, bool) {
  // SmallButton drops only the vertical padding, so this width fits both button sizes.
  return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

float selectable_width(const char* label, theme::TextStyle style) {
  // Leaves out the "##" part, as selectable() does when measuring.
  const std::string_view shown = visible_part(label);
  return text_width(shown, style);
}

float separator_width() { return 1.0f; }

RightToLeft::RightToLeft() {
  ImGui::SameLine();
  // Read after SameLine, which puts the cursor back on the row.
  right_ = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  row_y_ = ImGui::GetCursorScreenPos().y;
}

void RightToLeft::next(float width) {
  // Spacing goes between items, so the first one touches the right edge.
  if (!first_) right_ -= ImGui::GetStyle().ItemSpacing.x;
  first_ = false;
  right_ -= width;
  ImGui::SameLine();
  ImGui::SetCursorScreenPos({right_, row_y_});
}

}  // namespace orvexa::ui
