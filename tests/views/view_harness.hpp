#pragma once
// The signed-in window drawn headless for view tests: the controller on the recording fake
// backend, the toolkit fed input frame by frame, and the items each frame drew.
//
//   ViewHarness h;                  // signed in, 1260 x 800
//   h.app().remote_entries = ...;
//   h.click("+ Pin");               // hover, press, release: three frames
//   EXPECT_EQ(h.app().bookmarks.size(), 1u);

#include "app/app.hpp"
#include "controller.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "ui/app_window.hpp"
#include "ui/widgets/widgets.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <string_view>

namespace orvexa::testing {

class ViewHarness {
 public:
  explicit ViewHarness(ImVec2 display = {1260, 800}) : ViewHarness(nullptr, display) {}
  // With a real backend (end-to-end tests): nothing is signed in until its events say so.
  ViewHarness(std::unique_ptr<net::Backend> backend, ImVec2 display = {1260, 800}) {
    const bool fake = backend == nullptr;
    if (fake) backend = std::make_unique<FakeBackend>(log);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    // As the GLFW backend maps them.
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    auto state = fake ? std::make_unique<app::OrvexaApp>(std::move(backend), clock.source())
                      : std::make_unique<app::OrvexaApp>(std::move(backend));
    window_ = ui::AppWindow::create(ui, std::move(state));
    log->take();
    ui::set_item_log(&items);
    if (!fake) return;
    auto& a = app();
    a.logged_in = true;
    a.signed_in_user = "alice";
    a.signed_in_host = "files.example";
    a.remote_dir = "/srv";
    a.local_dir = "/home/alice";
    a.split_local_pane = false;
  }
  ~ViewHarness() { ui::set_item_log(nullptr); }
  ViewHarness(const ViewHarness&) = delete;
  ViewHarness& operator=(const ViewHarness&) = delete;

  app::OrvexaApp& app() { return window_->app(); }
  ui::AppWindow& window() { return *window_; }

  // One frame with the input as it stands; the item log then holds what it drew.
  void frame() {
    items.clear();
    ui.frame(*window_);
  }

  // The item drawn last with this label in the last frame; a test failure when none was.
  const ui::DrawnItem& item(std::string_view label) {
    if (const auto* found = items.find(label)) return *found;
    ADD_FAILURE() << "nothing labelled \"" << label << "\" was drawn";
    static const ui::DrawnItem none;
    return none;
  }
  bool drawn(std::string_view label) const { return items.find(label) != nullptr; }

  static app::Vec2 centre(const app::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

  void move_to(app::Vec2 p) {
    ImGui::GetIO().MousePos = {p.x, p.y};
    frame();
  }

  // A click at a point: a frame to hover (long after any earlier click, so two clicks are
  // never taken for a double click), a frame with the button down, one with it up.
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
  }
  void click(std::string_view label, int button = 0, app::KeyModifiers mods = {}) {
    frame();
    const auto* found = items.find(label);
    if (!found) {
      ADD_FAILURE() << "nothing labelled \"" << label << "\" to click";
      return;
    }
    click_at(centre(found->rect), button, mods);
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

  void key(int code) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[code] = true;
    frame();
    io.KeysDown[code] = false;
    frame();
  }
  void type(const std::string& text) {
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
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

  std::unique_ptr<ui::AppWindow> window_;
};

inline protocol::FileEntry folder(std::string path) { return entry(std::move(path), protocol::EntryKind::Directory); }

}  // namespace orvexa::testing
