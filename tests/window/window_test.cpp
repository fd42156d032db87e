// The real window: GLFW, Mesa's OpenGL and the toolkit, drawn and read back.

#include "app/app.hpp"
#include "app/identity.hpp"
#include "platform/window.hpp"
#include "theme/theme.hpp"
#include "ui/app_window.hpp"
#include "real_window.hpp"
#include "app_state.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace orvexa {
namespace {

// An X server resets when its last client leaves, and refuses connections while it does. Each
// case opens and closes its own window, so one connection is held for the whole run. Taken
// from the X library at run time: it is there wherever GLFW runs on X.
class HoldDisplay final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) return;
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    using Open = void* (*)(const char*);
    if (auto open = reinterpret_cast<Open>(dlsym(lib_, "XOpenDisplay"))) display_ = open(nullptr);
  }
  void TearDown() override {
    using Close = int (*)(void*);
    if (display_) {
      if (auto close = reinterpret_cast<Close>(dlsym(lib_, "XCloseDisplay"))) close(display_);
    }
    if (lib_) dlclose(lib_);
  }

 private:
  void* lib_ = nullptr;
  void* display_ = nullptr;
};
[[maybe_unused]] auto* const hold_display = ::testing::AddGlobalTestEnvironment(new HoldDisplay);

app::LaunchConfig launch() { return {"quic://", "127.0.0.1:4433", "", "tester", std::nullopt}; }

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
    auto w = platform::Window::open(options());
    ASSERT_TRUE(w.ok()) << fmt::format("{:#}", w.error());
    window = std::move(*w);
  }
  void TearDown() override {
    app.reset();
    window.reset();
  }

  void build_app() {
    auto created = app::OrvexaApp::create(launch());
    ASSERT_TRUE(created.ok()) << fmt::format("{:#}", created.error());
    app = ui::AppWindow::create(*window, std::move(*created));
  }
  // Draws n frames and presents all but the last, which stays in the back buffer to be read.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      if (i > 0) window->present();
      window->draw(*app);
    }
  }

  std::unique_ptr<platform::Window> window;
  std::unique_ptr<ui::AppWindow> app;
};

TEST_F(RealWindow, OpensHiddenAtItsSizeAndShowsOnlyWhenAsked) {
  EXPECT_FALSE(glfwGetWindowAttrib(window->handle(), GLFW_VISIBLE));
  build_app();
  EXPECT_FALSE(glfwGetWindowAttrib(window->handle(), GLFW_VISIBLE));
  window->show();
  EXPECT_TRUE(glfwGetWindowAttrib(window->handle(), GLFW_VISIBLE));
  int w = 0, h = 0;
  glfwGetWindowSize(window->handle(), &w, &h);
  EXPECT_EQ(w, static_cast<int>(1260 * window->content_scale()));
  EXPECT_EQ(h, static_cast<int>(800 * window->content_scale()));
}

TEST_F(RealWindow, SignInPageIsDrawnInTheThemeColours) {
  build_app();
  window->show();
  frames(3);
  int w = 0, h = 0;
  glfwGetWindowSize(window->handle(), &w, &h);
  // The central panel fills the middle; the top bar sits above it in the panel colour.
  const auto dark = theme::palette(theme::ThemeMode::Dark);
  expect_colour(read_pixel(*window, 4, h / 2), dark.bg, "central panel, dark");
  expect_colour(read_pixel(*window, w - 4, 3), dark.panel, "top bar, dark");

  state_of(app->app()).view.theme = theme::ThemeMode::Light;
  theme::apply_theme(window->imgui(), state_of(app->app()).view.theme);
  frames(3);
  const auto light = theme::palette(theme::ThemeMode::Light);
  expect_colour(read_pixel(*window, 4, h / 2), light.bg, "central panel, light");
  expect_colour(read_pixel(*window, w - 4, 3), light.panel, "top bar, light");
}

TEST_F(RealWindow, SignedInWindowLaysOutItsPanels) {
  build_app();
  state_of(app->app()).sign_in.logged_in = true;
  window->show();
  frames(3);
  int w = 0, h = 0;
  glfwGetWindowSize(window->handle(), &w, &h);
  const float s = window->content_scale();
  const auto dark = theme::palette(theme::ThemeMode::Dark);
  expect_colour(read_pixel(*window, w / 2, static_cast<int>(24 * s)), dark.panel, "top panel");
  expect_colour(read_pixel(*window, static_cast<int>(100 * s), h / 2), dark.panel, "sidebar");
  // The central panel shows in its margin, between the sidebar and the pane card.
  expect_colour(read_pixel(*window, static_cast<int>(232 * s), h / 2), dark.bg, "central panel");
  expect_colour(read_pixel(*window, w / 2, h - 3), dark.panel, "bottom panel");
}

TEST_F(RealWindow, IdleWaitEndsOnARepaintRequestFromAnotherThread) {
  build_app();
  window->show();
  // Let the settling frames pass; the next wait sleeps until someone asks for a frame.
  window->frame(*app);
  while (window->settling()) {
    window->wait();
    window->frame(*app);
  }
  std::atomic<bool> watchdog_fired{false};
  std::atomic<bool> done{false};
  auto handle = window->repaint_handle();
  std::thread requester([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    handle->request_repaint();
  });
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      watchdog_fired = true;
      glfwPostEmptyEvent();
    }
  });
  window->wait();
  done = true;
  requester.join();
  watchdog.join();
  EXPECT_FALSE(watchdog_fired) << "the wait did not end on the repaint request";
}

// A request for a frame, such as a backend event's, lands anywhere in the loop: while it
// sleeps, or while it lets the frames after an earlier wake-up through. Wherever it lands, the
// frame that serves it is followed by the settling frames, in which what it changed shows (a
// dialog grows to the content the event brought one frame late, and a scroll area inside it
// one frame before that).
TEST_F(RealWindow, EveryServedRepaintRequestIsFollowedByTheSettlingFrames) {
  build_app();
  window->show();
  window->frame(*app);
  auto settle = [&] {
    int frames = 0;
    for (; window->settling(); ++frames) {
      window->wait();
      window->frame(*app);
    }
    return frames;
  };
  settle();
  auto requester = window->repaint_handle();

  // The settling frames of an earlier wake-up still due when the request lands; none: the
  // loop sleeps.
  for (int still_due : {0, platform::Window::SETTLE_FRAMES, 1}) {
    SCOPED_TRACE(fmt::format("{} settling frame(s) still due when the request lands", still_due));
    if (still_due > 0) {
      requester->request_repaint();
      window->wait();
      window->frame(*app);
      for (int i = still_due; i < platform::Window::SETTLE_FRAMES; ++i) {
        window->wait();
        window->frame(*app);
      }
      ASSERT_TRUE(window->settling());
    }
    requester->request_repaint();
    window->wait();
    window->frame(*app);  // serves the request
    EXPECT_EQ(settle(), platform::Window::SETTLE_FRAMES);
  }
}

// A handler that closes its window after a few frames.
class ClosingHandler final : public platform::FrameHandler {
 public:
  explicit ClosingHandler(int* frames) : frames_(frames) {}
  void update(platform::UiContext& ui) override {
    auto& window = dynamic_cast<platform::Window&>(ui);
    EXPECT_TRUE(glfwGetWindowAttrib(window.handle(), GLFW_VISIBLE));
    if (++*frames_ == 3) glfwSetWindowShouldClose(window.handle(), GLFW_TRUE);
  }

 private:
  int* frames_;
};

TEST(WindowLoop, BuildsTheAppHiddenThenRunsUntilClosed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  int frames = 0;
  bool hidden_at_creation = false;
  auto status = platform::run_window(options(), [&](platform::UiContext& ui) {
    auto& window = dynamic_cast<platform::Window&>(ui);
    hidden_at_creation = !glfwGetWindowAttrib(window.handle(), GLFW_VISIBLE);
    return Result<std::unique_ptr<platform::FrameHandler>>(std::make_unique<ClosingHandler>(&frames));
  });
  EXPECT_TRUE(status.ok());
  EXPECT_TRUE(hidden_at_creation);
  EXPECT_EQ(frames, 3);
}

TEST(WindowLoop, CreationFailureEndsTheLoopWithItsError) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  auto status = platform::run_window(options(), [](platform::UiContext&) {
    return Result<std::unique_ptr<platform::FrameHandler>>(Error("runtime down").context("failed to start"));
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(fmt::format("{:#}", status.error()), "failed to build the application: failed to start: runtime down");
}

}  // namespace
}  // namespace orvexa
