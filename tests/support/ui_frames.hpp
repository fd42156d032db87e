#pragma once
// The whole window, headless: the controller on a recording fake backend and a hand-moved
// clock, drawn by the real views into a toolkit context with no GPU. Tests find widgets by the
// labels the views note in the item log, and click and type there the way a user would.
//
//   WindowFrames w;
//   w.frame();
//   w.type_into("##server", "10.0.0.5");
//   w.click("🔓  Sign In & Access Files");
//   EXPECT_EQ(w.backend().take(), ...);

#include "../controller/controller.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"
#include "ui/app_window.hpp"
#include "ui/widgets/item_log.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace orvexa::testing {

class WindowFrames {
 public:
  WindowFrames() : WindowFrames(nullptr) {}
  // With a backend of the test's own (the real one); `backend()` then records nothing.
  explicit WindowFrames(std::unique_ptr<net::Backend> backend) {
    if (!backend) backend = std::make_unique<FakeBackend>(log_);
    auto& io = ImGui::GetIO();
    // As the GLFW backend maps them: the toolkit's keys are GLFW key codes.
    io.KeyMap[ImGuiKey_Enter] = app::key::Enter;
    io.KeyMap[ImGuiKey_KeyPadEnter] = app::key::KeypadEnter;
    io.KeyMap[ImGuiKey_Backspace] = app::key::Backspace;
    io.KeyMap[ImGuiKey_Delete] = app::key::Delete;
    io.KeyMap[ImGuiKey_Escape] = app::key::Escape;
    io.KeyMap[ImGuiKey_LeftArrow] = app::key::Left;
    io.KeyMap[ImGuiKey_RightArrow] = app::key::Right;
    io.KeyMap[ImGuiKey_A] = app::key::A;
    io.ConfigInputTextCursorBlink = false;
    io.MousePos = {-1, -1};
    window_ = ui::AppWindow::create(ui_, std::make_unique<app::OrvexaApp>(std::move(backend), clock_.source()));
    ui::widgets::set_item_log(&items_);
  }
  ~WindowFrames() { ui::widgets::set_item_log(nullptr); }
  WindowFrames(const WindowFrames&) = delete;
  WindowFrames& operator=(const WindowFrames&) = delete;

  app::OrvexaApp& app() { return window_->app(); }
  FakeBackendLog& backend() { return *log_; }
  TestClock& clock() { return clock_; }
  FakeUi& ui() { return ui_; }
  ui::AppWindow& window() { return *window_; }

  // One frame; returns the repaint delays it asked for.
  std::vector<std::chrono::milliseconds> frame() {
    items_.items.clear();
    return ui_.frame(*window_);
  }

  // Draws frames until `done` holds, as the window does while the backend works; false when
  // `deadline` passed first.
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

  // The item noted under `label` in the last frame, or null.
  const ui::widgets::LoggedItem* find(std::string_view label) const { return items_.find(label); }
  bool shows(std::string_view label) const { return find(label) != nullptr; }
  bool shows_starting(std::string_view prefix) const {
    return std::any_of(items_.items.begin(), items_.items.end(),
                       [&](const auto& item) { return std::string_view(item.label).starts_with(prefix); });
  }

  // Moves the pointer onto the item, presses and releases the primary button, then draws the
  // frame that shows the result: four frames.
  void click(std::string_view label) {
    const auto* item = find(label);
    ASSERT_NE(item, nullptr) << "not drawn: " << label;
    auto& io = ImGui::GetIO();
    io.MousePos = item->centre();
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame();
  }

  // Clicks a field, selects what it holds and types `text` over it.
  void type_into(std::string_view label, std::string_view text) {
    click(label);
    press(app::key::A, /*ctrl=*/true);
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame();
  }

  // Types into whatever field has the keyboard.
  void type(std::string_view text) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame();
  }

  // A key down for one frame, then up for one frame.
  void press(int key, bool ctrl = false) {
    auto& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame();
  }

 private:
  test_support::ScratchDir config_home_;
  // The settings and profiles files the views write go to a scratch folder.
  platform::UserFoldersOverride config_moved_{{.config = config_home_.path()}};
  std::shared_ptr<FakeBackendLog> log_ = std::make_shared<FakeBackendLog>();
  TestClock clock_;
  FakeUi ui_;
  ui::widgets::ItemLog items_;
  std::unique_ptr<ui::AppWindow> window_;
};

}  // namespace orvexa::testing
