#include "ui/views/code_editor.hpp"

#include "syntax/highlight.hpp"

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace orvexa::ui {
namespace {

int resize_to_fit(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// The field's own copy of the text it shows: the toolkit edits it in place. Taken afresh only
// when another field is drawn or the shown text changed (its revision tells).
struct FieldCopy {
  ImGuiID id = 0;
  std::uint64_t revision = 0;
  std::string text;
};

FieldCopy& field_copy(ImGuiID id, std::string_view text, std::uint64_t revision) {
  static FieldCopy copy;
  // Revision 0 names no version: such a text is copied every frame.
  if (copy.id != id || copy.revision != revision || revision == 0) copy = {id, revision, std::string(text)};
  return copy;
}

// The toolkit keeps one edit state and reuses its undo history when the same field is
// activated again. If the text was replaced meanwhile (a reload), that history belongs to
// another text and replaying it would garble this one: forget it.
void forget_stale_history(ImGuiID id, std::string_view text) {
  ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state == nullptr || ImGui::GetActiveID() == id) return;
  const ImVector<char>& last = state->TextAIsValid ? state->TextA : state->InitialTextA;
  const std::size_t last_len = last.Size > 0 ? std::strlen(last.Data) : 0;
  if (last_len != text.size() || std::memcmp(last.Data, text.data(), text.size()) != 0) state->ID = 0;
}

// Byte offset of the start of line `line` (0-based), or text.size() when there are fewer lines.
std::size_t line_start(std::string_view text, std::size_t line) {
  std::size_t pos = 0;
  while (line > 0) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (nl == nullptr) return text.size();
    pos = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
    --line;
  }
  return pos;
}

// Paints lines of `text` in syntax colours from `origin` (the top-left of line 0), only those
// inside `clip`.
void paint_visible_lines(ImDrawList& draw, ImFont& font, float font_size, ImVec2 origin, const ImRect& clip,
                         std::string_view text, const CodeEditorLook& look) {
  if (text.empty() || font_size <= 0) return;
  const float first_f = std::floor((clip.Min.y - origin.y) / font_size);
  const std::size_t first = first_f > 0 ? static_cast<std::size_t>(first_f) : 0;
  std::size_t pos = line_start(text, first);
  std::vector<syntax::Span> spans;
  float y = origin.y + static_cast<float>(first) * font_size;
  while (pos <= text.size() && y < clip.Max.y) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    spans.clear();
    syntax::highlight_line(look.language, text.substr(pos, end - pos), pos, spans);
    float x = origin.x;
    for (const auto& span : spans) {
      if (x > clip.Max.x) break;
      const char* begin = text.data() + span.begin;
      const char* stop = text.data() + span.end;
      const float width = font.CalcTextSizeA(font_size, FLT_MAX, 0.0f, begin, stop).x;
      if (x + width >= clip.Min.x) {
        const auto rgb = syntax::color(span.role, look.dark);
        draw.AddText(&font, font_size, {x, y}, IM_COL32(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff, 255), begin, stop);
      }
      x += width;
    }
    if (nl == nullptr) break;
    pos = end + 1;
    y += font_size;
  }
}

}  // namespace

std::optional<std::string> code_editor(const char* label, std::string_view shown, std::uint64_t revision,
                                       const CodeEditorLook& look, ImVec2 size) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  const ImGuiID id = ImGui::GetID(label);
  forget_stale_history(id, shown);
  std::string& text = field_copy(id, shown, revision).text;

  // The caret shares the text colour, so the field draws neither; the toolkit still reports
  // where the caret is, through the input-method position it sets while it shows one.
  const ImU32 caret_color = ImGui::GetColorU32(ImGuiCol_Text);
  ImVec4 transparent = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  transparent.w = 0.0f;
  const ImVec2 ime_before = g.PlatformImePos;
  g.PlatformImePos = {-FLT_MAX, -FLT_MAX};

  ImGuiInputTextFlags flags = ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackResize;
  if (look.read_only) flags |= ImGuiInputTextFlags_ReadOnly;
  ImGui::PushStyleColor(ImGuiCol_Text, transparent);
  const bool changed = ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size, flags, resize_to_fit, &text);
  ImGui::PopStyleColor();
  std::optional<std::string> edited;
  if (changed) edited = text;

  const bool caret_shown = g.PlatformImePos.x != -FLT_MAX;
  const ImVec2 ime = g.PlatformImePos;
  if (!caret_shown) g.PlatformImePos = ime_before;

  // The field's scroll area is the child window it has just added.
  if (parent->DC.ChildWindows.empty()) return edited;
  ImGuiWindow* area = parent->DC.ChildWindows.back();
  if (area->ChildId != id) return edited;

  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  const bool scrolled_x = state != nullptr && (g.ActiveId == id || g.ActiveId == ImGui::GetWindowScrollbarID(area, ImGuiAxis_Y));
  const ImVec2 padding = g.Style.FramePadding;
  const ImVec2 origin{area->Pos.x + padding.x - (scrolled_x ? state->ScrollX : 0.0f), area->Pos.y + padding.y - area->Scroll.y};
  const ImRect clip = area->InnerClipRect;

  ImDrawList& draw = *area->DrawList;
  draw.PushClipRect(clip.Min, clip.Max, false);
  paint_visible_lines(draw, *g.Font, g.FontSize, origin, clip, text, look);
  if (caret_shown && state != nullptr) {
    const float anim = state->CursorAnim;
    const bool blink_on = !g.IO.ConfigInputTextCursorBlink || anim <= 0.0f || std::fmod(anim, 1.20f) <= 0.80f;
    // The inverse of where the toolkit puts the input-method window relative to its caret.
    const ImVec2 caret{std::floor(ime.x + 1.0f), std::floor(ime.y + g.FontSize)};
    if (blink_on) draw.AddLine({caret.x, caret.y - g.FontSize + 0.5f}, {caret.x, caret.y - 1.5f}, caret_color);
  }
  draw.PopClipRect();
  return edited;
}

}  // namespace orvexa::ui
