#pragma once
// The window drawn headless for view tests: the controller on the recording fake backend (or
// a real backend), the real views drawn into a toolkit context with no GPU, input fed frame
// by frame, and the items each frame drew. The settings and profiles files go to a scratch
// folder, never the user's own.
//
//   ViewHarness h;                         // signed in, 1260 x 800
//   state_of(h.app()).remote.entries = ...;
//   h.click("+ Pin");                      // hover, press, release, and the frame after
//   EXPECT_EQ(h.app().state().bookmarks.size(), 1u);

#include "app/app.hpp"
#include "app_state.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"
#include "../controller/controller.hpp"
#include "test_os.hpp"
#include "ui/app_window.hpp"
#include "ui/widgets/item_log.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvexa::testing {

class ViewHarness {
 public:
  enum class Start { SignedIn, SignedOut };

  explicit ViewHarness(Start start = Start::SignedIn, ImVec2 display = {1260, 800}) : ViewHarness(nullptr, display) {
    if (start == Start::SignedOut) return;
    auto& s = state_of(app());
    s.sign_in.logged_in = true;
    s.session.signed_in_user = "alice";
    s.session.signed_in_host = "files.example";
    s.remote.dir = "/srv";
    s.local.dir = "/home/alice";
    s.view.split_local_pane = false;
  }
  explicit ViewHarness(ImVec2 display) : ViewHarness(Start::SignedIn, display) {}
  // With a backend of the test's own (the real one): nothing is signed in until its events say
  // so, and `log` records nothing.
  explicit ViewHarness(std::unique_ptr<net::Backend> backend, ImVec2 display = {1260, 800}) {
    const bool fake = backend == nullptr;
    if (fake) backend = std::make_unique<FakeBackend>(log);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    // As the GLFW backend maps them: the toolkit's keys are GLFW key codes.
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.ConfigInputTextCursorBlink = false;
    io.MousePos = {-1, -1};
    auto state = fake ? std::make_unique<app::OrvexaApp>(std::move(backend), clock.source())
                      : std::make_unique<app::OrvexaApp>(std::move(backend));
    window_ = ui::AppWindow::create(ui, std::move(state));
    log->take();
    ui::set_item_log(&items);
  }
  ~ViewHarness() { ui::set_item_log(nullptr); }
  ViewHarness(const ViewHarness&) = delete;
  ViewHarness& operator=(const ViewHarness&) = delete;

  app::OrvexaApp& app() { return window_->app(); }
  ui::AppWindow& window() { return *window_; }
  FakeBackendLog& backend() { return *log; }

  // One frame with the input as it stands; the item log then holds what it drew. Returns the
  // repaint delays the frame asked for.
  std::vector<std::chrono::milliseconds> frame() {
    items.clear();
    return ui.frame(*window_);
  }

  // Draws frames until `done` holds, as the window does while a real backend works; false
  // when `deadline` passed first.
  template <typename Done>
  bool frames_until(Done done, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
    return true;
  }

  // The item drawn last with this label in the last frame; a test failure when none was.
  const ui::DrawnItem& item(std::string_view label) {
    if (const auto* found = items.find(label)) return *found;
    ADD_FAILURE() << "nothing labelled \"" << label << "\" was drawn";
    static const ui::DrawnItem none;
    return none;
  }
  const ui::DrawnItem* find(std::string_view label) const { return items.find(label); }
  bool drawn(std::string_view label) const { return items.find(label) != nullptr; }
  bool shows(std::string_view label) const { return drawn(label); }
  bool shows_starting(std::string_view prefix) const { return !items.starting_with(prefix).empty(); }

  static app::Vec2 centre(const app::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

  void move_to(app::Vec2 p) {
    ImGui::GetIO().MousePos = {p.x, p.y};
    frame();
  }

  // A click at a point: a frame to hover (long after any earlier click, so two clicks are
  // never taken for a double click), a frame with the button down, one with it up, and the
  // frame that shows what the click did.
  void click_at(app::Vec2 p, int button = 0, app::KeyModifiers mods = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f;
    move_to(p);
    io.DeltaTime = 1.0f / 60.0f;
    set_modifiers(mods);
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame();
    set_modifiers({});
    frame();
  }
  // Draws a frame, then clicks the item with this label where that frame drew it.
  void click(std::string_view label, int button = 0, app::KeyModifiers mods = {}) {
    frame();
    const auto* found = items.find(label);
    if (!found) {
      ADD_FAILURE() << "nothing labelled \"" << label << "\" to click";
      return;
    }
    click_at(found->centre(), button, mods);
  }
  void double_click_at(app::Vec2 p) {
    click_at(p);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  // Presses the primary button at `from`, moves to `to` holding it; the button stays down.
  void drag(app::Vec2 from, app::Vec2 to) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f;
    move_to(from);
    io.DeltaTime = 1.0f / 60.0f;
    io.MouseDown[0] = true;
    frame();
    for (int step = 1; step <= 4; ++step) {
      move_to({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
    }
  }
  void release() {
    ImGui::GetIO().MouseDown[0] = false;
    frame();
  }

  // A key down for one frame, then up for one frame.
  void key(int code, app::KeyModifiers mods = {}) {
    ImGuiIO& io = ImGui::GetIO();
    set_modifiers(mods);
    io.KeysDown[code] = true;
    frame();
    io.KeysDown[code] = false;
    set_modifiers({});
    frame();
  }
  // Types into whatever field has the keyboard.
  void type(std::string_view text) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame();
  }
  // Clicks a field, selects what it holds and types `text` over it.
  void type_into(std::string_view label, std::string_view text) {
    click(label);
    key(GLFW_KEY_A, {.ctrl = true});
    type(text);
  }

  std::shared_ptr<FakeBackendLog> log = std::make_shared<FakeBackendLog>();
  TestClock clock;
  FakeUi ui;
  ui::ItemLog items;

 private:
  static void set_modifiers(app::KeyModifiers mods) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = mods.ctrl || mods.command;
    io.KeyShift = mods.shift;
    io.KeyAlt = mods.alt;
  }

  test_support::ScratchDir config_home_;
  // The settings and profiles files the views write go to a scratch folder.
  platform::UserFoldersOverride config_moved_{{.config = config_home_.path()}};
  std::unique_ptr<ui::AppWindow> window_;
};

inline protocol::FileEntry folder(std::string path) { return entry(std::move(path), protocol::EntryKind::Directory); }

}  // namespace orvexa::testing
