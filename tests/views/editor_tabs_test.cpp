// The editor tabs in the window: the tab strip's close button and the toolbar's modified
// mark, drawn headless over the fake backend.

#include "view_harness.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

constexpr const char* MODIFIED = "• Modified";

app::EditorTab loaded_tab(std::string path, std::string text) {
  app::EditorTab tab;
  tab.path = app::RemotePath(path);
  tab.name = path.substr(path.rfind('/') + 1);
  tab.text = tab.baseline = std::move(text);
  tab.language = syntax::Language::Python;
  return tab;
}

struct EditorWindow : ViewHarness {
  EditorWindow() {
    state_of(app()).editors.tabs = {loaded_tab("/srv/run.py", "print('hi')\n")};
    state_of(app()).editors.active = state_of(app()).editors.tabs[0].path;
    frame();
  }
  app::EditorTab& tab() { return state_of(app()).editors.tabs.at(0); }
  // A point inside the code field, well below the toolbar.
  app::Vec2 in_code() {
    frame();
    const auto& download = item("⬇ Download");
    return {download.rect.min.x - 200, download.rect.max.y + 120};
  }
};

TEST(EditorTabStrip, CloseAsksFirstOnlyWhenTheTabHoldsUnsavedText) {
  {
    EditorWindow w;
    w.click("×");
    EXPECT_TRUE(state_of(w.app()).editors.tabs.empty());
    EXPECT_FALSE(state_of(w.app()).editors.active);
    EXPECT_FALSE(state_of(w.app()).overlays.modal);
  }
  EditorWindow w;
  w.tab().text += "print('more')\n";
  w.click("×");
  ASSERT_EQ(state_of(w.app()).editors.tabs.size(), 1u) << "the tab stays until the user says so";
  ASSERT_TRUE(state_of(w.app()).overlays.modal);
  const auto& question = std::get<app::modal::DiscardEdits>(*state_of(w.app()).overlays.modal);
  EXPECT_EQ(question.then, app::modal::DiscardEdits::Then::CloseTab);
  EXPECT_EQ(question.names, std::vector<std::string>{"run.py"});
}

// More tabs than the strip can hold, at the window's first size and at its smallest: the strip
// scrolls, so the last tab's "×" can be reached and closes that tab, and the panes' entry stays
// where it was.
TEST(EditorTabStrip, EveryTabCanBeClosedWhenMoreAreOpenThanFit) {
  for (const ImVec2 display : {ImVec2{1260, 800}, ImVec2{800, 560}}) {
    SCOPED_TRACE(::testing::Message() << display.x << "x" << display.y);
    ViewHarness h(display);
    for (int i = 1; i <= 12; ++i) h.app().open_in_editor(entry("/srv/reports/quarterly-report-" + std::to_string(i) + ".txt"));
    const auto& tabs = state_of(h.app()).editors.tabs;
    const auto last_close = [&] { return *h.items.starting_with("×").back(); };
    const auto reachable = [&](const ui::DrawnItem& item) { return item.rect.max.x <= display.x; };
    h.frame();
    const app::Rect panes_entry = h.item("📁 Rezizodu").rect;
    ASSERT_LT(panes_entry.max.x, display.x / 2);

    // The tab just opened is shown, and scrolled into view with its "×".
    ASSERT_TRUE(reachable(last_close()));
    h.click_at(last_close().centre());
    ASSERT_EQ(tabs.size(), 11u);
    EXPECT_EQ(tabs.back().name, "quarterly-report-11.txt");

    // Showing the first tab scrolls back to it; the last one is out of reach as drawn.
    h.app().show_editor(tabs.front().path);
    h.frame();
    ASSERT_FALSE(reachable(last_close())) << "the strip holds more than fits";
    EXPECT_EQ(h.item("📁 Rezizodu").rect.min.x, panes_entry.min.x);

    // The wheel over the strip turns it until the last "×" comes into reach.
    h.move_to(h.items.starting_with("📄 ").front()->centre());
    for (int turn = 0; turn < 40 && !reachable(last_close()); ++turn) {
      ImGui::GetIO().MouseWheel = -1;
      h.frame();
      h.frame();
    }
    ASSERT_TRUE(reachable(last_close()));
    EXPECT_EQ(h.item("📁 Rezizodu").rect.min.x, panes_entry.min.x) << "the panes' entry does not scroll";
    h.click_at(last_close().centre());
    ASSERT_EQ(tabs.size(), 10u);
    EXPECT_EQ(tabs.back().name, "quarterly-report-10.txt");

    // The shown tab stays in view when the window narrows.
    h.app().show_editor(tabs.back().path);
    h.frame();
    ImGui::GetIO().DisplaySize.x = display.x - 200;
    h.frame();
    EXPECT_LE(last_close().rect.max.x, display.x - 200);
  }
}

TEST(EditorToolbar, TheModifiedMarkFollowsTheTextAgainstTheLastLoadedOne) {
  EditorWindow w;
  EXPECT_FALSE(w.drawn(MODIFIED));
  w.click_at(w.in_code());
  w.type("x");
  w.frame();
  EXPECT_NE(w.tab().text, w.tab().baseline);
  EXPECT_TRUE(w.drawn(MODIFIED));
  EXPECT_TRUE(w.drawn("📄 run.py •")) << "the tab strip marks it too";

  w.key(GLFW_KEY_BACKSPACE);
  w.frame();
  EXPECT_EQ(w.tab().text, w.tab().baseline);
  EXPECT_FALSE(w.drawn(MODIFIED));
  EXPECT_TRUE(w.drawn("📄 run.py"));

  // While the file loads there is no mark, whatever the text holds.
  w.tab().text = "edited";
  w.tab().loading = true;
  w.frame();
  EXPECT_FALSE(w.drawn(MODIFIED));
}

// In the smallest window a long path gives way: the language, the modified mark and the
// buttons stay in view, side by side.
TEST(EditorToolbar, ALongPathGivesWayToTheLabelsAndButtons) {
  ViewHarness h({800, 560});
  app::EditorTab tab = loaded_tab("/srv/projects/archive/2023/quarterly/reports/final/run.py", "print('hi')\n");
  tab.text += "# edited\n";
  state_of(h.app()).editors.tabs = {tab};
  state_of(h.app()).editors.active = tab.path;
  h.frame();
  const app::Rect path = h.item(tab.path.str()).rect;
  const app::Rect language = h.item("Python").rect;
  const app::Rect mark = h.item(MODIFIED).rect;
  const app::Rect save = h.item("💾 Save (Ctrl+S)").rect;
  const app::Rect download = h.item("⬇ Download").rect;
  EXPECT_LT(path.max.x, language.min.x);
  EXPECT_LT(language.max.x, mark.min.x);
  EXPECT_LT(mark.max.x, save.min.x);
  EXPECT_LE(download.max.x, 800);
  EXPECT_EQ(h.item(tab.path.str()).tooltip, tab.path.str()) << "the whole path in its tooltip";
}

// A click inside the field that has the keyboard moves the caret and keeps the keyboard there;
// a click on a toolbar button drawn before the field still lands.
TEST(EditorToolbar, ClicksInTheFocusedCodeFieldKeepTypingThereAndButtonsStillWork) {
  EditorWindow w;
  w.click_at(w.in_code());
  w.type("a");
  const app::Vec2 first_line{w.in_code().x - 400, w.item("⬇ Download").rect.max.y + 16};
  w.click_at(first_line);
  w.type("b");
  EXPECT_EQ(w.tab().text.find('a') != std::string::npos && w.tab().text.find('b') != std::string::npos, true)
      << w.tab().text;
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);

  w.click("⬇ Download");
  EXPECT_EQ(state_of(w.app()).transfers.items.size(), 1u);
}

}  // namespace
}  // namespace orvexa::testing
