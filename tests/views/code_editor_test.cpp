#include "ui/views/code_editor.hpp"

#include "app/types.hpp"
#include "fake_ui.hpp"
#include "syntax/highlight.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <set>
#include <string>

namespace orvexa::ui {
namespace {

ImU32 role_color(syntax::Role role, bool dark) {
  const auto rgb = syntax::color(role, dark);
  return IM_COL32(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

enum Mods { None = 0, Ctrl = 1, Shift = 2 };

// One window holding the editor; each frame draws it and keeps what the field's area painted.
class EditorFrames : public platform::FrameHandler {
 public:
  EditorFrames() {
    ImGuiIO& io = ImGui::GetIO();
    // As the GLFW backend maps them: the toolkit's keys are GLFW key codes.
    const std::pair<ImGuiKey, int> keys[] = {
        {ImGuiKey_LeftArrow, GLFW_KEY_LEFT}, {ImGuiKey_RightArrow, GLFW_KEY_RIGHT}, {ImGuiKey_UpArrow, GLFW_KEY_UP},
        {ImGuiKey_DownArrow, GLFW_KEY_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},         {ImGuiKey_End, GLFW_KEY_END},
        {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE}, {ImGuiKey_Delete, GLFW_KEY_DELETE}, {ImGuiKey_Enter, GLFW_KEY_ENTER},
        {ImGuiKey_Escape, GLFW_KEY_ESCAPE},  {ImGuiKey_Tab, GLFW_KEY_TAB},           {ImGuiKey_A, GLFW_KEY_A},
        {ImGuiKey_C, GLFW_KEY_C},            {ImGuiKey_V, GLFW_KEY_V},               {ImGuiKey_X, GLFW_KEY_X},
        {ImGuiKey_Y, GLFW_KEY_Y},            {ImGuiKey_Z, GLFW_KEY_Z},
    };
    for (const auto& [key, code] : keys) io.KeyMap[key] = code;
    io.ConfigInputTextCursorBlink = false;
    io.SetClipboardTextFn = [](void* clipboard, const char* text) { *static_cast<std::string*>(clipboard) = text; };
    io.GetClipboardTextFn = [](void* clipboard) { return static_cast<std::string*>(clipboard)->c_str(); };
    io.ClipboardUserData = &clipboard;
  }

  void update(platform::UiContext&) override {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 400});
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    field_pos = ImGui::GetCursorScreenPos();
    // The text as a tab holds it: changed in place by each edit, its revision counted; a
    // change the test makes itself counts as one from outside.
    if (text != shown_text) revision = app::EditorTab::next_text_revision();
    changed = false;
    const CodeText code{text, revision, [&](const app::TextEdit& edit) {
                          text.replace(edit.offset, edit.erased, edit.inserted);
                          revision = app::EditorTab::next_text_revision();
                          changed = true;
                        }};
    code_editor("##code", code, look, {500, 300});
    shown_text = text;
    area = ImGui::GetCurrentWindow()->DC.ChildWindows.back();
    ImGui::End();
  }

  void frame() { ui.frame(*this); }
  // A frame showing `shown` as the owner's new text.
  void show(std::string shown) {
    text = std::move(shown);
    frame();
  }

  void click_field() { click_at({field_pos.x + 40, field_pos.y + 10}); }

  // A click long after any other, so it is never taken for a double click.
  void click_at(ImVec2 at) { drag(at, at); }

  // Presses the primary button at `from` (long after any other click), moves to `to` holding
  // it, and lets go there.
  void drag(ImVec2 from, ImVec2 to) {
    auto& io = ImGui::GetIO();
    io.MousePos = from;
    io.DeltaTime = 1.0f;
    frame();
    io.DeltaTime = 1.0f / 60.0f;
    io.MouseDown[0] = true;
    frame();
    io.MousePos = to;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  // Where the boundary before character `column` of line `line` is drawn, in the default
  // font, which gives every character one width.
  ImVec2 point_at(int column, int line) const {
    const float advance = ImGui::GetFont()->GetCharAdvance('a');
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    return {area->Pos.x + pad.x - area->Scroll.x + advance * static_cast<float>(column),
            area->Pos.y + pad.y - area->Scroll.y + ImGui::GetFontSize() * (static_cast<float>(line) + 0.5f)};
  }

  void click_outside() {
    auto& io = ImGui::GetIO();
    io.MousePos = {580, 390};
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  void type(const char* chars) {
    ImGui::GetIO().AddInputCharactersUTF8(chars);
    frame();
  }

  // A key down for one frame, then up for one frame.
  void key(int code, int mods = None) {
    auto& io = ImGui::GetIO();
    io.KeyCtrl = (mods & Ctrl) != 0;
    io.KeyShift = (mods & Shift) != 0;
    io.KeysDown[code] = true;
    frame();
    io.KeysDown[code] = false;
    io.KeyCtrl = io.KeyShift = false;
    frame();
  }

  // Colours of the vertices the field's area holds after the last frame.
  std::multiset<ImU32> painted_colors() const {
    std::multiset<ImU32> out;
    for (const auto& v : area->DrawList->VtxBuffer) out.insert(v.col);
    return out;
  }

  testing::FakeUi ui;
  std::string clipboard;
  std::string text;
  std::string shown_text;
  std::uint64_t revision = 0;
  CodeEditorLook look;
  bool changed = false;
  ImVec2 field_pos;
  ImGuiWindow* area = nullptr;
};

TEST(CodeEditor, PaintsTheTextInTheColoursOfItsRoles) {
  for (bool dark : {true, false}) {
    EditorFrames f;
    f.text = "int x = 42; // answer\n\"s\"";
    f.look = {syntax::Language::CFamily, dark};
    f.frame();
    const auto colors = f.painted_colors();
    for (auto role : {syntax::Role::Keyword, syntax::Role::Number, syntax::Role::Comment, syntax::Role::String,
                      syntax::Role::Punctuation, syntax::Role::Default}) {
      EXPECT_GT(colors.count(role_color(role, dark)), 0u) << "role " << int(role) << " dark " << dark;
    }
    // The other theme's colours appear nowhere: the theme flag is honoured every frame.
    EXPECT_EQ(colors.count(role_color(syntax::Role::Keyword, !dark)), 0u);
  }
}

TEST(CodeEditor, PaintsOnlyTheVisibleLinesAndTheRightOnes) {
  EditorFrames f;
  // Even lines are comments, odd lines numbers, so the colour of the top line tells which it is.
  for (int i = 0; i < 20000; ++i) f.text += i % 2 == 0 ? "// comment line\n" : "1234567890\n";
  f.look = {syntax::Language::Rust, true};
  f.frame();
  const float line = ImGui::GetFontSize();
  f.area->Scroll.y = 10001 * line;  // line 10001 (odd) at the top
  f.frame();
  const auto& vtx = f.area->DrawList->VtxBuffer;
  // A glyph is four vertices; the whole text would be about 250,000 glyphs.
  EXPECT_LT(vtx.Size, 4 * 16 * 40);
  // Line 10000 (a comment) shows a sliver above the padding, line 10001 (a number) comes next.
  float comment_top = FLT_MAX, number_top = FLT_MAX;
  for (const auto& v : vtx) {
    if (v.col == role_color(syntax::Role::Comment, true)) comment_top = std::min(comment_top, v.pos.y);
    if (v.col == role_color(syntax::Role::Number, true)) number_top = std::min(number_top, v.pos.y);
  }
  const float clip_top = f.area->InnerClipRect.Min.y;
  EXPECT_LT(comment_top, clip_top);
  EXPECT_GE(number_top, clip_top);
  EXPECT_NEAR(number_top - comment_top, line, line / 4);  // glyph tops differ by a pixel or so
}

TEST(CodeEditor, TypingChangesTheTextAndTheCaretIsDrawnWhileEditing) {
  EditorFrames f;
  f.text = "fn main";
  f.look = {syntax::Language::Rust, true};
  const ImU32 caret = ImGui::GetColorU32(ImGuiCol_Text);
  f.frame();
  EXPECT_EQ(f.painted_colors().count(caret), 0u) << "no caret before the field is clicked";
  f.click_field();
  EXPECT_GT(f.painted_colors().count(caret), 0u);
  f.type("()");
  EXPECT_TRUE(f.changed);
  EXPECT_NE(f.text.find("()"), std::string::npos) << f.text;
  // A non-ASCII character and an emoji survive the field unchanged.
  f.type("\xc3\xa9\xf0\x9f\x93\x81");
  EXPECT_NE(f.text.find("\xc3\xa9\xf0\x9f\x93\x81"), std::string::npos);
}

TEST(CodeEditor, UndoAfterTheTextWasReplacedLeavesTheNewText) {
  EditorFrames f;
  f.text = "old text here";
  f.click_field();
  f.type("XYZ");
  ASSERT_NE(f.text, "old text here");
  f.click_outside();
  f.text = "new";  // a reload replaced the text while the field was not active
  f.click_field();
  f.key(GLFW_KEY_Z, Ctrl);
  EXPECT_EQ(f.text, "new");
}

TEST(CodeEditor, KeysEditTheTextAndTheClipboardCarriesTheSelection) {
  EditorFrames f;
  f.text = "alpha beta\ngamma";
  f.click_field();
  f.key(GLFW_KEY_HOME, Ctrl);
  f.key(GLFW_KEY_END, Shift);
  f.key(GLFW_KEY_C, Ctrl);
  EXPECT_EQ(f.clipboard, "alpha beta");
  EXPECT_FALSE(f.changed);

  f.key(GLFW_KEY_END, Ctrl);
  f.key(GLFW_KEY_ENTER);
  f.key(GLFW_KEY_TAB);
  f.key(GLFW_KEY_V, Ctrl);
  EXPECT_EQ(f.text, "alpha beta\ngamma\n\talpha beta");
  EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "Tab typed a tab and left the keyboard in the field";

  // Shift+Up selects back to the same column a line up; cutting takes it out.
  f.key(GLFW_KEY_UP, Shift);
  f.key(GLFW_KEY_X, Ctrl);
  EXPECT_EQ(f.clipboard, "\n\talpha beta");
  EXPECT_EQ(f.text, "alpha beta\ngamma");
  f.key(GLFW_KEY_BACKSPACE, Ctrl);
  EXPECT_EQ(f.text, "alpha beta\n");
  f.key(GLFW_KEY_Z, Ctrl);
  f.key(GLFW_KEY_Z, Ctrl);
  EXPECT_EQ(f.text, "alpha beta\ngamma\n\talpha beta");
  f.key(GLFW_KEY_Y, Ctrl);
  EXPECT_EQ(f.text, "alpha beta\ngamma");

  // Escape leaves the field and keeps what was typed.
  f.key(GLFW_KEY_ESCAPE);
  f.type("lost");
  EXPECT_EQ(f.text, "alpha beta\ngamma");
  EXPECT_FALSE(ImGui::GetIO().WantTextInput);
}

TEST(CodeEditor, ThePointerPlacesTheCaretAndSelects) {
  EditorFrames f;
  f.show("let first = second;\nlet third = 3;");
  f.click_at(f.point_at(4, 0));
  f.type("[");
  EXPECT_EQ(f.text, "let [first = second;\nlet third = 3;");

  // Dragging from one point to another selects what lies between.
  f.drag(f.point_at(4, 1), f.point_at(9, 1));
  f.key(GLFW_KEY_C, Ctrl);
  EXPECT_EQ(f.clipboard, "third");

  // A double click selects the word under the pointer.
  auto& io = ImGui::GetIO();
  io.MousePos = {f.point_at(13, 0).x + 2, f.point_at(13, 0).y};
  for (int click = 0; click < 2; ++click) {
    io.MouseDown[0] = true;
    f.frame();
    io.MouseDown[0] = false;
    f.frame();
  }
  f.key(GLFW_KEY_C, Ctrl);
  EXPECT_EQ(f.clipboard, "second");
}

TEST(CodeEditor, TheCaretIsScrolledIntoViewAndTheScrollBarKeepsTheKeyboard) {
  EditorFrames f;
  for (int i = 0; i < 300; ++i) f.text += "line " + std::to_string(i) + "\n";
  f.text += std::string(400, 'w') + " end";
  f.click_field();
  f.key(GLFW_KEY_END, Ctrl);
  EXPECT_GT(f.area->Scroll.y, 0.0f);
  EXPECT_GT(f.area->Scroll.x, 0.0f) << "the end of the long last line is in view";
  EXPECT_TRUE(f.area->ScrollbarX) << "long lines can be reached with the scroll bar too";
  const ImRect clip = f.area->InnerClipRect;
  const ImVec2 caret_at = f.point_at(404, 300);
  EXPECT_TRUE(clip.Contains(caret_at));
  f.key(GLFW_KEY_HOME, Ctrl);
  EXPECT_EQ(f.area->Scroll.y, 0.0f);
  EXPECT_EQ(f.area->Scroll.x, 0.0f);

  // Dragging the scroll bar and letting go leaves the keyboard with the field.
  const ImRect bar = ImGui::GetWindowScrollbarRect(f.area, ImGuiAxis_Y);
  f.drag({bar.GetCenter().x, bar.Min.y + 4}, {bar.GetCenter().x, bar.Min.y + 44});
  EXPECT_GT(f.area->Scroll.y, 0.0f);
  f.type("#");
  EXPECT_EQ(f.text.substr(0, 7), "#line 0");
}

TEST(CodeEditor, NewLineBreaksTakeTheTextsOwnStyle) {
  struct Case {
    const char* what;
    std::string text;
    std::string after;
  };
  // End on the second line, type X, Enter, paste: the clipboard's CR LF and lone CR as ever.
  const Case cases[] = {
      {"a CR LF text", "line one\r\nline two\r\n", "line one\r\nline twoX\r\np1\r\np2\r\n\r\n"},
      {"a LF text", "line one\nline two\n", "line one\nline twoX\np1\np2\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditorFrames f;
    f.show(c.text);
    f.clipboard = "p1\r\np\r2\r\n";
    f.click_at(f.point_at(2, 1));
    f.key(GLFW_KEY_END);
    f.type("X");
    f.key(GLFW_KEY_ENTER);
    f.key(GLFW_KEY_V, Ctrl);
    EXPECT_EQ(f.text, c.after);
  }

  // A click past a line's end puts the caret before its CR.
  EditorFrames f;
  f.show("ab\r\ncd\r\n");
  f.click_at(f.point_at(9, 0));
  f.type("!");
  EXPECT_EQ(f.text, "ab!\r\ncd\r\n");
}

TEST(CodeEditor, ATextChangedWhileItIsEditedIsTakenIn) {
  EditorFrames f;
  f.show("a long line of old text");
  f.click_at(f.point_at(20, 0));
  f.type("XYZ");
  f.show("new");  // replaced from outside while the field has the keyboard
  f.type("!");
  EXPECT_EQ(f.text, "new!") << "the caret was kept within the new text";
  f.key(GLFW_KEY_Z, Ctrl);
  f.key(GLFW_KEY_Z, Ctrl);
  EXPECT_EQ(f.text, "new") << "undo goes no further back than the new text";
}

TEST(CodeEditor, ATextHoldingANulByteCannotBeEdited) {
  EditorFrames f;
  f.text = std::string("MZ\0\0binary", 10);
  f.clipboard = "pasted";
  f.click_field();
  f.type("x");
  f.key(GLFW_KEY_BACKSPACE);
  f.key(GLFW_KEY_DELETE);
  f.key(GLFW_KEY_ENTER);
  f.key(GLFW_KEY_V, Ctrl);
  f.key(GLFW_KEY_A, Ctrl);
  f.key(GLFW_KEY_X, Ctrl);
  EXPECT_EQ(f.text, std::string("MZ\0\0binary", 10));
  EXPECT_FALSE(f.changed);
}

}  // namespace
}  // namespace orvexa::ui
