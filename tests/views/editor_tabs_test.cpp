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
