/*
 * Draws one editor tab by itself over a fake backend and checks what its toolbar offers and what
 * its clicks ask for. A test sets the tab's fields directly, runs frames, then reads the drawn
 * items and the backend calls from two logs. Button positions come from the latest frame, so one
 * has to be drawn before a button can be looked up or clicked.
 */
#include "ui/views/editor_tab.hpp"

#include "app/app.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "app_state.hpp"
#include "ui/widgets/item_log.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvexa::ui {
namespace {

namespace call = testing::call;

// The signed-in state with one editor tab, drawn alone in a window as the central area would.
class EditorTabFrames : public platform::FrameHandler {
 public:
  EditorTabFrames() : app(std::make_unique<testing::FakeBackend>(log)) {
    set_item_log(&items);
    state_of(app).sign_in.logged_in = true;
    app::EditorTab tab;
    tab.path = app::RemotePath("/srv/main.cpp");
    tab.name = "main.cpp";
    tab.text = tab.baseline = "int main() { return 0; }\n";
    tab.language = syntax::Language::CFamily;
    state_of(app).editors.tabs.push_back(tab);
    state_of(app).editors.active = tab.path;
  }

  void update(platform::UiContext& window) override {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    render_editor_tab(app, ViewContext{window, brand, input});
    ImGui::End();
  }

  // The constructor registered items, which dies with this object, so the pointer is withdrawn
  // before it dangles.
  ~EditorTabFrames() override { set_item_log(nullptr); }

  app::EditorTab& tab() { return state_of(app).editors.tabs.front(); }
  void frame() {
    items.clear();
    ui.frame(*this);
  }

  struct Found {
    ImVec2 at;
    bool enabled = false;
  };
  // Where the last frame drew the toolbar button `label`, and whether it takes clicks.
  std::optional<Found> find_button(const char* label) const {
    const DrawnItem* item = items.find(label);
    if (!item || item->kind != ItemKind::Button) return std::nullopt;
    const app::Vec2 c = item->centre();
    return Found{{c.x, c.y}, item->enabled};
  }

  // ImGui sees presses and releases as changes between frames, and its buttons fire on release. So
  // one frame hovers, one presses and one releases; a single frame could not make a click.
  void click(ImVec2 at) {
    auto& io = ImGui::GetIO();
    io.MousePos = at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  bool shows_code_field() {
    ImGuiWindow* window = ImGui::FindWindowByName("central");
    for (ImGuiWindow* child : window->DC.ChildWindows) {
      // ImGui gives a multi-line text field a child window of its own, and Active holds only for a
      // child begun in the latest frame.
      if (child->Active) return true;
    }
    return false;
  }

  // Stands before app because members are built in declaration order and the constructor passes
  // log on to build app.
  std::shared_ptr<testing::FakeBackendLog> log = std::make_shared<testing::FakeBackendLog>();
  app::OrvexaApp app;
  testing::FakeUi ui;
  BrandTextures brand;
  app::FrameInput input;
  ItemLog items;
};

constexpr const char* SAVE = "💾 Save (Ctrl+S)";
constexpr const char* RELOAD = "⟳ Reload";
constexpr const char* DOWNLOAD = "⬇ Download";

TEST(EditorTabView, SaveIsOfferedOnlyForALoadedTabWithNoSaveOut) {
  struct Case {
    const char* state;
    bool loading, error, saving;
    bool save_offered, code_shown;
  };
  const Case cases[] = {
      {"loaded", false, false, false, true, true},
      {"loading", true, false, false, false, false},
      {"failed", false, true, false, false, false},
      {"saving", false, false, true, false, true},
  };
  for (const auto& c : cases) {
    EditorTabFrames f;
    f.tab().loading = c.loading;
    if (c.error) f.tab().error = "Binary file (not valid UTF-8). Download it instead.";
    // saving carries a text, not a flag. Save is then disabled but the code stays on screen,
    // unlike while loading or after an error.
    if (c.saving) f.tab().saving = f.tab().text;
    f.frame();
    EXPECT_EQ(f.shows_code_field(), c.code_shown) << c.state;
    const auto save = f.find_button(SAVE);
    ASSERT_TRUE(save) << c.state;
    EXPECT_EQ(save->enabled, c.save_offered) << c.state;
    // Reload and Download work whatever the state.
    for (const char* label : {RELOAD, DOWNLOAD}) {
      const auto button = f.find_button(label);
      EXPECT_TRUE(button && button->enabled) << c.state << " " << label;
    }
  }
}

TEST(EditorTabView, ASecondSaveClickWaitsForTheFirstAnswer) {
  EditorTabFrames f;
  f.tab().text = "int main() { return 1; }\n";
  f.frame();
  const auto save = f.find_button(SAVE);
  ASSERT_TRUE(save && save->enabled);
  f.click(save->at);
  // Reuses the position from before the first click. The test queues no answer, so the first save
  // is still out and the log must hold exactly one call.
  f.click(save->at);
  EXPECT_EQ(f.log->take(), (testing::BackendCalls{call::SaveFileText{f.tab().path, "int main() { return 1; }\n"}}));
}

TEST(EditorTabView, ReloadOfAModifiedTabAsksInsteadOfReading) {
  EditorTabFrames f;
  // Text no longer matches baseline, so the click has to open the DiscardEdits question and send
  // nothing to the backend.
  f.tab().text += "// more\n";
  f.frame();
  const auto reload = f.find_button(RELOAD);
  ASSERT_TRUE(reload);
  f.click(reload->at);
  EXPECT_TRUE(f.log->take().empty());
  ASSERT_TRUE(state_of(f.app).overlays.modal);
  EXPECT_TRUE(std::holds_alternative<app::modal::DiscardEdits>(*state_of(f.app).overlays.modal));
  EXPECT_FALSE(f.tab().loading);
}

}  // namespace
}  // namespace orvexa::ui
