#include "ui/views/code_editor.hpp"

#include "app/types.hpp"
#include "fake_ui.hpp"
#include "syntax/highlight.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <set>
#include <string>

namespace orvexa::ui {
namespace {

constexpr int KEY_Z = 90;  // GLFW's code, as the window layer maps it

ImU32 role_color(syntax::Role role, bool dark) {
  const auto rgb = syntax::color(role, dark);
  return IM_COL32(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

// One window holding the editor; each frame draws it and keeps what the field's area painted.
class EditorFrames : public platform::FrameHandler {
 public:
  EditorFrames() {
    ImGui::GetIO().KeyMap[ImGuiKey_Z] = KEY_Z;
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
  }

  void update(platform::UiContext&) override {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 400});
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    field_pos = ImGui::GetCursorScreenPos();
    // The text as a tab holds it: replaced by the edit, its revision counted.
    if (text != shown_text) revision = app::EditorTab::next_text_revision();
    auto edited = code_editor("##code", text, revision, look, {500, 300});
    changed = edited.has_value();
    if (edited) {
      text = std::move(*edited);
      revision = app::EditorTab::next_text_revision();
    }
    shown_text = text;
    area = ImGui::GetCurrentWindow()->DC.ChildWindows.back();
    ImGui::End();
  }

  void frame() { ui.frame(*this); }

  void click_field() {
    auto& io = ImGui::GetIO();
    io.MousePos = {field_pos.x + 40, field_pos.y + 10};
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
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

  void ctrl_key(int key) {
    auto& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame();
  }

  // Colours of the vertices the field's area holds after the last frame.
  std::multiset<ImU32> painted_colors() const {
    std::multiset<ImU32> out;
    for (const auto& v : area->DrawList->VtxBuffer) out.insert(v.col);
    return out;
  }

  testing::FakeUi ui;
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
    f.look = {syntax::Language::CFamily, dark, false};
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
  f.look = {syntax::Language::Rust, true, false};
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
  f.look = {syntax::Language::Rust, true, false};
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
  f.ctrl_key(KEY_Z);
  EXPECT_EQ(f.text, "new");
}

}  // namespace
}  // namespace orvexa::ui
