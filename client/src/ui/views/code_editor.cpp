#include "ui/views/code_editor.hpp"

#include "syntax/highlight.hpp"
#include "text/utf8.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace orvexa::ui {
namespace {

// What a field keeps between frames besides its editing session.
struct Field {
  ImGuiContext* context = nullptr;
  ImGuiID id = 0;
  int drawn_in_frame = -1;
  CodeEditSession session;
  float caret_time = 0;              // since the caret last moved; it blinks from 0 on
  bool follow_caret = false;         // the caret is scrolled into view after this frame's input
  bool selecting = false;            // the primary button went down in the field and is held
  bool resume_after_scroll = false;  // the field had the keyboard when its scroll bar was taken

  void caret_moved() {
    caret_time = -0.3f;
    follow_caret = true;
  }
};

// The fields drawn lately, the latest first: each keeps its caret, selection and undo history
// while another tab is shown. One not drawn for a while starts afresh.
Field& field_of(ImGuiContext& g, ImGuiID id) {
  constexpr std::size_t KEPT = 8;
  static std::vector<std::unique_ptr<Field>> fields;
  auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f->context == &g && f->id == id; });
  std::unique_ptr<Field> field;
  // A frame count that went back belongs to a newer context in the same place.
  if (it != fields.end() && (*it)->drawn_in_frame < g.FrameCount) field = std::move(*it);
  if (it != fields.end()) fields.erase(it);
  if (!field) {
    field = std::make_unique<Field>();
    field->context = &g;
    field->id = id;
  }
  field->drawn_in_frame = g.FrameCount;
  fields.insert(fields.begin(), std::move(field));
  if (fields.size() > KEPT) fields.pop_back();
  return *fields.front();
}

Advances advances_of(const ImFont& font, float size) {
  return {std::span<const float>(font.IndexAdvanceX.Data, static_cast<std::size_t>(font.IndexAdvanceX.Size)),
          font.FallbackAdvanceX, size / font.FontSize};
}

// Whether a typed character goes into the text: no control characters but line breaks and
// tabs, and none of the private-use characters some systems send for special keys.
bool typable(unsigned int c) {
  if (c < 0x20) return c == '\n' || c == '\t';
  return c != 0x7F && !(c >= 0xE000 && c <= 0xF8FF) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

// Clipboard text as the field takes it: valid UTF-8, without control characters but line
// breaks and tabs, its line breaks written as `line_break`.
std::string pastable(const char* clipboard, std::string_view line_break) {
  const std::string text = text::to_lossy(clipboard);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += line_break;
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
      out += c;
    }
  }
  return out;
}

// Everything one frame of the field works with.
// The scrolled size of the text: every line, the widest one, and the padding around them.
ImVec2 content_size(const CodeLines& lines, float line_height, ImVec2 padding) {
  return {lines.widest() + padding.x * 2 + 1, static_cast<float>(lines.count()) * line_height + padding.y * 2};
}

struct Frame {
  ImGuiContext& g;
  ImGuiWindow& parent;
  ImGuiWindow& area;  // the field's scroll area
  ImGuiID id;
  Field& field;
  const CodeText& text;
  float line_height;
  ImVec2 padding;

  CodeEditSession& session() const { return field.session; }
  const CodeLines& lines() const { return field.session.lines(); }
  // Where the first line's first character is drawn.
  ImVec2 origin() const {
    return {area.Pos.x + padding.x - area.Scroll.x, area.Pos.y + padding.y - area.Scroll.y};
  }
  std::size_t offset_under_pointer() const {
    const ImVec2 at = origin();
    const float row = std::floor((g.IO.MousePos.y - at.y) / line_height);
    const auto line = static_cast<std::size_t>(std::clamp(row, 0.0f, static_cast<float>(lines().count() - 1)));
    return lines().offset_at(text.text, line, g.IO.MousePos.x - at.x, session().advances());
  }
};

void take_keyboard(const Frame& f) {
  ImGui::SetActiveID(f.id, &f.parent);
  ImGui::SetFocusID(f.id, &f.parent);
  ImGui::FocusWindow(&f.parent);
  f.field.caret_time = -0.3f;
}

// Whether the field has the keyboard this frame: a click into it takes it, a click elsewhere
// gives it up, and letting go of its scroll bar gives it back.
bool has_keyboard(const Frame& f, bool hovered) {
  ImGuiContext& g = f.g;
  const ImGuiID bars[] = {ImGui::GetWindowScrollbarID(&f.area, ImGuiAxis_X),
                          ImGui::GetWindowScrollbarID(&f.area, ImGuiAxis_Y)};
  const auto is_bar = [&](ImGuiID id) { return id != 0 && (id == bars[0] || id == bars[1]); };
  if (is_bar(g.ActiveId) && g.ActiveIdPreviousFrame == f.id) f.field.resume_after_scroll = true;
  const bool resume = g.ActiveId == 0 && is_bar(g.ActiveIdPreviousFrame) && f.field.resume_after_scroll;
  if (!is_bar(g.ActiveId)) f.field.resume_after_scroll = false;

  const bool clicked = hovered && g.IO.MouseClicked[0];
  if ((clicked || resume) && g.ActiveId != f.id) take_keyboard(f);
  if (g.ActiveId == f.id && g.IO.MouseClicked[0] && !clicked) ImGui::ClearActiveID();
  return g.ActiveId == f.id;
}

void pointer(const Frame& f, bool hovered) {
  const ImGuiIO& io = f.g.IO;
  Field& field = f.field;
  if (hovered && io.MouseClicked[0]) {
    const std::size_t at = f.offset_under_pointer();
    const int clicks = io.MouseClickedCount[0];
    if (clicks >= 2 && clicks % 2 == 0) {
      f.session().select_word_at(f.text, at);
    } else if (clicks >= 3) {
      f.session().select_line_at(f.text, at);
    } else {
      f.session().place_caret(at, Extend::No);
    }
    field.selecting = true;
    field.caret_time = -0.3f;
  } else if (field.selecting && io.MouseDown[0] && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
    f.session().place_caret(f.offset_under_pointer(), Extend::Yes);
    field.caret_moved();
  }
  if (!io.MouseDown[0]) field.selecting = false;
}

// Typed characters, and the Tab key, which types a tab instead of moving the focus.
void typing(const Frame& f) {
  ImGuiIO& io = f.g.IO;
  const bool shortcut_held = io.KeyCtrl && !io.KeyAlt;  // Ctrl+Alt is AltGr on some layouts
  std::string chars;
  if (!shortcut_held && !io.KeyShift && ImGui::IsKeyPressedMap(ImGuiKey_Tab) && !io.InputQueueCharacters.contains('\t')) {
    chars += '\t';
  }
  for (const ImWchar c : io.InputQueueCharacters) {
    if (shortcut_held || (c == '\t' && io.KeyShift) || !typable(c)) continue;
    if (c == '\n') {
      chars += line_break_of(f.text.text);
    } else {
      text::append_code_point(chars, static_cast<char32_t>(c));
    }
  }
  io.InputQueueCharacters.resize(0);
  if (chars.empty()) return;
  f.session().type(f.text, chars);
  f.field.caret_moved();
}

void scroll_by_lines(const Frame& f, float lines) {
  const float y = f.area.Scroll.y + lines * f.line_height;
  f.area.Scroll.y = std::clamp(y, 0.0f, std::max(0.0f, f.area.ScrollMax.y));
}

void keys(const Frame& f) {
  const ImGuiIO& io = f.g.IO;
  CodeEditSession& s = f.session();
  const CodeText& text = f.text;
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressedMap(key); };
  const Extend extend = io.KeyShift ? Extend::Yes : Extend::No;
  const bool ctrl_only = io.KeyMods == ImGuiKeyModFlags_Ctrl;
  const bool shift_only = io.KeyMods == ImGuiKeyModFlags_Shift;
  const bool selected = !s.selection().empty();
  const bool cut = ((ctrl_only && pressed(ImGuiKey_X)) || (shift_only && pressed(ImGuiKey_Delete))) && selected;
  const bool copy = ctrl_only && (pressed(ImGuiKey_C) || pressed(ImGuiKey_Insert)) && selected;
  const bool paste = (ctrl_only && pressed(ImGuiKey_V)) || (shift_only && pressed(ImGuiKey_Insert));
  const std::size_t page = static_cast<std::size_t>(
      std::max(1.0f, std::floor((f.area.InnerRect.GetHeight() - f.padding.y) / f.line_height)));

  if (pressed(ImGuiKey_LeftArrow)) {
    s.move(text, io.KeyCtrl ? Motion::WordLeft : Motion::CharLeft, extend);
  } else if (pressed(ImGuiKey_RightArrow)) {
    s.move(text, io.KeyCtrl ? Motion::WordRight : Motion::CharRight, extend);
  } else if (pressed(ImGuiKey_UpArrow)) {
    if (io.KeyCtrl) return scroll_by_lines(f, -1);
    s.move(text, Motion::RowUp, extend);
  } else if (pressed(ImGuiKey_DownArrow)) {
    if (io.KeyCtrl) return scroll_by_lines(f, 1);
    s.move(text, Motion::RowDown, extend);
  } else if (pressed(ImGuiKey_PageUp)) {
    s.move(text, Motion::RowUp, extend, page);
    scroll_by_lines(f, -static_cast<float>(page));
  } else if (pressed(ImGuiKey_PageDown)) {
    s.move(text, Motion::RowDown, extend, page);
    scroll_by_lines(f, static_cast<float>(page));
  } else if (pressed(ImGuiKey_Home)) {
    s.move(text, io.KeyCtrl ? Motion::TextStart : Motion::LineStart, extend);
  } else if (pressed(ImGuiKey_End)) {
    s.move(text, io.KeyCtrl ? Motion::TextEnd : Motion::LineEnd, extend);
  } else if (pressed(ImGuiKey_Delete) && !cut) {
    s.erase(text, Motion::CharRight);
  } else if (pressed(ImGuiKey_Backspace)) {
    s.erase(text, io.KeyCtrl ? Motion::WordLeft : Motion::CharLeft);
  } else if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) {
    if (io.KeyCtrl) return ImGui::ClearActiveID();
    s.type(text, line_break_of(text.text));
  } else if (pressed(ImGuiKey_Escape)) {
    // Leaves the field; unlike the toolkit's own field it keeps what was typed.
    return ImGui::ClearActiveID();
  } else if (ctrl_only && pressed(ImGuiKey_Z)) {
    s.undo(text);
  } else if (ctrl_only && pressed(ImGuiKey_Y)) {
    s.redo(text);
  } else if (ctrl_only && pressed(ImGuiKey_A)) {
    s.select_all(text);
  } else if (cut || copy) {
    ImGui::SetClipboardText(std::string(s.selected(text)).c_str());
    if (cut) s.erase(text, Motion::CharLeft);
    if (copy) return;
  } else if (paste) {
    const char* clipboard = ImGui::GetClipboardText();
    if (clipboard == nullptr) return;
    s.type(text, pastable(clipboard, line_break_of(text.text)));
  } else {
    return;
  }
  f.field.caret_moved();
}

// Scrolls the least that shows the caret with its whole line: sideways by a quarter of the
// view at a time, as the toolkit's own field does.
void scroll_to_caret(const Frame& f) {
  if (!f.field.follow_caret) return;
  f.field.follow_caret = false;
  const std::size_t caret = f.session().selection().caret;
  const float x = f.lines().x_of(f.text.text, caret, f.session().advances());
  const float bottom = static_cast<float>(f.lines().line_of(caret) + 1) * f.line_height;
  const ImVec2 view = f.area.InnerRect.GetSize();
  const ImVec2 content = content_size(f.lines(), f.line_height, f.padding);
  ImVec2 scroll = f.area.Scroll;
  const float step = view.x * 0.25f;
  if (x < scroll.x) {
    scroll.x = std::floor(std::max(0.0f, x - step));
  } else if (x - (view.x - f.padding.x) >= scroll.x) {
    scroll.x = std::floor(x - (view.x - f.padding.x) + step);
  }
  if (bottom - f.line_height < scroll.y) {
    scroll.y = bottom - f.line_height;
  } else if (bottom - (view.y - f.padding.y * 2) >= scroll.y) {
    scroll.y = bottom - view.y + f.padding.y * 2;
  }
  f.area.Scroll = {std::clamp(scroll.x, 0.0f, std::max(0.0f, content.x - view.x)),
                   std::clamp(scroll.y, 0.0f, std::max(0.0f, content.y - view.y))};
}

ImU32 role_color(syntax::Role role, bool dark) {
  const auto rgb = syntax::color(role, dark);
  return IM_COL32(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

// The lines inside the area's clip rectangle, first and last.
std::pair<std::size_t, std::size_t> visible_lines(const Frame& f) {
  const ImRect& clip = f.area.InnerClipRect;
  const float top = std::floor((clip.Min.y - f.origin().y) / f.line_height);
  const float bottom = std::floor((clip.Max.y - f.origin().y) / f.line_height);
  const auto last_line = static_cast<float>(f.lines().count() - 1);
  return {static_cast<std::size_t>(std::clamp(top, 0.0f, last_line)),
          static_cast<std::size_t>(std::clamp(bottom, 0.0f, last_line))};
}

void paint_selection(const Frame& f, std::size_t first, std::size_t last) {
  const Selection& selection = f.session().selection();
  if (selection.empty()) return;
  const CodeLines& lines = f.lines();
  const Advances& advances = f.session().advances();
  const std::string_view text = f.text.text;
  const ImVec2 origin = f.origin();
  const ImU32 color = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  // An empty stretch shows as half a blank, so a selected empty line can be seen.
  const float empty_width = std::floor(advances.of(' ') * 0.5f);
  first = std::max(first, lines.line_of(selection.begin()));
  last = std::min(last, lines.line_of(selection.end()));
  for (std::size_t line = first; line <= last; ++line) {
    const std::size_t begin = std::max(selection.begin(), lines.start(line));
    const std::size_t end = std::min(selection.end(), lines.end(line, text));
    if (begin == selection.end() && line != lines.line_of(selection.begin())) break;  // ends at this line's start
    const float left = origin.x + lines.x_of(text, begin, advances);
    float width = advances.width(text.substr(begin, end - begin));
    if (width <= 0) width = empty_width;
    const float top = origin.y + static_cast<float>(line) * f.line_height;
    f.area.DrawList->AddRectFilled({left, top}, {left + width, top + f.line_height}, color);
  }
}

void paint_text(const Frame& f, std::size_t first, std::size_t last, const CodeEditorLook& look) {
  const CodeLines& lines = f.lines();
  const Advances& advances = f.session().advances();
  const std::string_view text = f.text.text;
  const ImRect& clip = f.area.InnerClipRect;
  const ImVec2 origin = f.origin();
  ImDrawList& draw = *f.area.DrawList;
  std::vector<syntax::Span> spans;
  for (std::size_t line = first; line <= last; ++line) {
    spans.clear();
    syntax::highlight_line(look.language, lines.line(line, text), lines.start(line), spans);
    const float y = origin.y + static_cast<float>(line) * f.line_height;
    float x = origin.x;
    for (const auto& span : spans) {
      if (x > clip.Max.x) break;
      const std::string_view part = text.substr(span.begin, span.end - span.begin);
      const float width = advances.width(part);
      if (x + width >= clip.Min.x) {
        draw.AddText(f.g.Font, f.g.FontSize, {x, y}, role_color(span.role, look.dark), part.data(),
                     part.data() + part.size());
      }
      x += width;
    }
  }
}

void paint_caret(const Frame& f) {
  ImGuiContext& g = f.g;
  Field& field = f.field;
  const std::size_t caret = field.session.selection().caret;
  const ImVec2 origin = f.origin();
  const ImVec2 at{std::floor(origin.x + f.lines().x_of(f.text.text, caret, field.session.advances())),
                  std::floor(origin.y + static_cast<float>(f.lines().line_of(caret) + 1) * f.line_height)};
  field.caret_time += g.IO.DeltaTime;
  const bool shown = !g.IO.ConfigInputTextCursorBlink || field.caret_time <= 0 || std::fmod(field.caret_time, 1.2f) <= 0.8f;
  const ImRect caret_rect(at.x, at.y - f.line_height + 0.5f, at.x + 1, at.y - 1.5f);
  if (shown && caret_rect.Overlaps(f.area.InnerClipRect)) {
    f.area.DrawList->AddLine(caret_rect.Min, caret_rect.GetBL(), ImGui::GetColorU32(ImGuiCol_Text));
  }
  // Where the system's input method shows what is being composed.
  if (!field.session.read_only()) g.PlatformImePos = {at.x - 1, at.y - f.line_height};
}

}  // namespace

void code_editor(const char* label, const CodeText& text, const CodeEditorLook& look, ImVec2 size) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  if (parent->SkipItems) return;
  const ImGuiID id = parent->GetID(label);
  Field& field = field_of(g, id);
  field.session.follow(text, advances_of(*g.Font, g.FontSize));

  const ImGuiStyle& style = g.Style;
  const float line_height = g.FontSize;
  const CodeLines& lines = field.session.lines();
  const ImVec2 frame_size = ImGui::CalcItemSize(size, ImGui::CalcItemWidth(), line_height * 8 + style.FramePadding.y * 2);
  ImGui::SetNextWindowContentSize(content_size(lines, line_height, style.FramePadding));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, style.Colors[ImGuiCol_FrameBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, style.FrameBorderSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  const bool visible =
      ImGui::BeginChildEx(label, id, frame_size, true, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  if (visible) {
    const Frame f{g, *parent, *g.CurrentWindow, id, field, text, line_height, style.FramePadding};
    const bool hovered = ImGui::ItemHoverable(f.area.Rect(), id);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    const bool active = has_keyboard(f, hovered);
    if (active) {
      // Let other widgets take the pointer unless a selection is being dragged, and keep the
      // keys a code editor needs from moving the focus.
      g.ActiveIdAllowOverlap = !g.IO.MouseDown[0];
      g.WantTextInputNextFrame = 1;
      g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
      g.ActiveIdUsingNavInputMask |= 1 << ImGuiNavInput_Cancel;
      g.ActiveIdUsingKeyInputMask |= (ImU64{1} << ImGuiKey_Home) | (ImU64{1} << ImGuiKey_End) |
                                     (ImU64{1} << ImGuiKey_PageUp) | (ImU64{1} << ImGuiKey_PageDown) |
                                     (ImU64{1} << ImGuiKey_Tab);
      pointer(f, hovered);
      typing(f);
      if (!g.ActiveIdIsJustActivated) keys(f);
    } else {
      field.selecting = false;
    }
    scroll_to_caret(f);

    const auto [first, last] = visible_lines(f);
    ImDrawList& draw = *f.area.DrawList;
    draw.PushClipRect(f.area.InnerClipRect.Min, f.area.InnerClipRect.Max, false);
    paint_selection(f, first, last);
    paint_text(f, first, last, look);
    if (active && g.ActiveId == id) paint_caret(f);
    draw.PopClipRect();
  }
  ImGui::EndChild();
}

}  // namespace orvexa::ui
