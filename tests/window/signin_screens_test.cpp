// The signed-out screens in the real window (GLFW, Mesa, the real fonts): the sign-in page in
// both themes, the trust dialog over it and an error toast, checked at sample points against
// the palette. With ORVEXA_SCREENSHOT_DIR set, each screen is also written there as a PNG.

#include "app/app.hpp"
#include "app/identity.hpp"
#include "fake_backend.hpp"
#include "platform/window.hpp"
#include "theme/theme.hpp"
#include "ui/app_window.hpp"
#include "ui/widgets/item_log.hpp"
#include "app_state.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvexa {
namespace {

// Puts app state straight into a window on a fake backend, draws it and compares single pixels
// with the palette. A test sets the theme and state first, then calls draw(), which leaves two
// matching results: a Shot of the last frame and the item log of that same frame. The log gives
// rectangles by label and the tests sample the Shot at small offsets from them, so the sample
// points follow a widget that moves. Item references hold until the next draw() clears the log.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // top row first

  theme::Color at(ImVec2 p) const {
    // The fraction is cut off and nothing is clamped, so the point must lie inside the frame. In a
    // frame 1260 wide, {4, 400} reads from byte (400 * 1260 + 4) * 4 = 2016016. Alpha is reported
    // as 255 whatever was read.
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const unsigned char* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {px[0], px[1], px[2], 255};
  }
};

class SignInScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT ends SetUp early and the test body is not run, but TearDown still
    // is, with app null.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
    auto w = platform::Window::open({.title = app::PRODUCT_NAME,
                                     .app_id = app::APPLICATION_ID,
                                     .width = 1260,
                                     .height = 800,
                                     .min_width = 800,
                                     .min_height = 560,
                                     .icon = std::nullopt,
                                     .font_dir = ORVEXA_TEST_FONT_DIR});
    ASSERT_TRUE(w.ok()) << fmt::format("{:#}", w.error());
    window = std::move(*w);
    auto controller = std::make_unique<app::OrvexaApp>(std::make_unique<testing::FakeBackend>());
    state_of(*controller).form.protocol = "quic://";
    state_of(*controller).form.server_input = "203.0.113.10:4433";
    state_of(*controller).form.username = "alice";
    app = ui::AppWindow::create(*window, std::move(controller));
    ui::set_item_log(&items);
    window->show();
  }
  void TearDown() override {
    // The log is a member of this fixture, so the pointer handed over in SetUp is taken back
    // before the log is destroyed. The app was built on *window and therefore goes before the
    // window.
    ui::set_item_log(nullptr);
    app.reset();
    window.reset();
  }

  void set_theme(theme::ThemeMode mode) {
    // Both steps are needed: the state tells the app which theme it is in, and apply_theme
    // restyles the ImGui context that already exists.
    state_of(app->app()).view.theme = mode;
    theme::apply_theme(window->imgui(), mode);
  }

  // Draws a few frames and reads the last one back before it is presented.
  Shot draw(const std::string& name) {
    // Four draws with three presents: the fourth frame stays in the back buffer, whose content is
    // undefined after a swap. The log is emptied before each draw, so it ends up describing the
    // frame that is read.
    for (int i = 0; i < 4; ++i) {
      if (i > 0) window->present();
      items.items.clear();
      window->draw(*app);
    }
    Shot shot;
    glfwGetFramebufferSize(window->handle(), &shot.width, &shot.height);
    std::vector<unsigned char> flipped(static_cast<std::size_t>(shot.width) * shot.height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    shot.rgba.resize(flipped.size());
    const std::size_t row = static_cast<std::size_t>(shot.width) * 4;
    // OpenGL returns the bottom row first. In a frame 800 high, row 0 of the shot comes from row
    // 799 of the read buffer, which makes y count downwards as the item rectangles do.
    for (int y = 0; y < shot.height; ++y) {
      std::copy_n(&flipped[(shot.height - 1 - y) * row], row, &shot.rgba[y * row]);
    }
    if (const char* dir = std::getenv("ORVEXA_SCREENSHOT_DIR")) {
      std::filesystem::create_directories(dir);
      const auto file = std::filesystem::path(dir) / (name + ".png");
      stbi_write_png(file.string().c_str(), shot.width, shot.height, 4, shot.rgba.data(), static_cast<int>(row));
    }
    return shot;
  }

  // The page scrolls when the card is taller than the window.
  static void scroll_page_to_bottom() {
    // ScrollMax comes from a frame already laid out, so draw() must run before this. SetScrollY
    // only records a target that the next frame applies, so draw() must also run after it. Part of
    // the name is enough because ImGui builds a child window's name from its parent's name and an
    // id.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("signin_scroll") != std::string_view::npos) {
        ImGui::SetScrollY(w, w->ScrollMax.y);
      }
    }
  }

  const ui::DrawnItem& item(std::string_view label) {
    const auto* found = items.find(label);
    if (!found) {
      // ASSERT macros return void and cannot be used in a function that returns a reference.
      // ADD_FAILURE marks the test as failed and lets it go on with an empty item, static so that
      // the reference outlives the call.
      ADD_FAILURE() << "not drawn: " << label;
      static const ui::DrawnItem none{};
      return none;
    }
    return *found;
  }

  // Each channel may be off by 2, so 120 accepts 118 to 122; alpha is not compared.
  static void expect_colour(theme::Color got, theme::Color want, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, 2) << where;
    EXPECT_NEAR(got.g, want.g, 2) << where;
    EXPECT_NEAR(got.b, want.b, 2) << where;
  }

  std::unique_ptr<platform::Window> window;
  std::unique_ptr<ui::AppWindow> app;
  ui::ItemLog items;
};

TEST_F(SignInScreens, SignInPageInBothThemes) {
  for (const auto mode : {theme::ThemeMode::Dark, theme::ThemeMode::Light}) {
    const bool dark = mode == theme::ThemeMode::Dark;
    const std::string name = dark ? "signin-dark" : "signin-light";
    SCOPED_TRACE(name);
    set_theme(mode);
    const auto p = theme::palette(mode);
    const Shot shot = draw(name);

    const auto& card = item("signin_card");
    const auto& button = item("🔓  Sign In & Access Files");
    expect_colour(shot.at({4, shot.height / 2.0f}), p.bg, "page background");
    expect_colour(shot.at({shot.width - 4.0f, 3}), p.panel, "top bar");
    expect_colour(shot.at({shot.width - 4.0f, shot.height - 3.0f}), p.panel, "footer");
    expect_colour(shot.at({(card.rect.min.x + card.rect.max.x) / 2, card.rect.min.y + 1.5f}), p.accent, "accent strip");
    expect_colour(shot.at({card.rect.min.x + 10, card.rect.min.y + 40}), p.card, "card inside its margin");
    expect_colour(shot.at({card.rect.min.x + 10, card.rect.max.y - 10}), p.card, "card near its bottom");
    // The fill is sampled a few pixels from the side edge, since a label in the middle could put
    // text under the sample point.
    expect_colour(shot.at({button.rect.min.x + 6, (button.rect.min.y + button.rect.max.y) / 2}), p.accent, "sign-in button fill");
    EXPECT_GT(button.rect.max.x - button.rect.min.x, 400.0f) << "the button spans the form";
    const auto& user = item("##username");
    EXPECT_GE(user.rect.max.y - user.rect.min.y, 25.5f) << "fields are the theme's widget height from the first frame on";
  }
}

TEST_F(SignInScreens, ErrorBoxCertificateOptionsAndRecentServers) {
  for (const auto mode : {theme::ThemeMode::Light, theme::ThemeMode::Dark}) {
    const bool dark = mode == theme::ThemeMode::Dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    set_theme(mode);
    const auto p = theme::palette(mode);
    auto& a = app->app();
    state_of(a).sign_in.login_error = "Authentication failed: invalid username or password";
    state_of(a).sign_in.offer_cert_reset = true;
    state_of(a).sign_in.attempts_remaining = 2;
    state_of(a).form.cert_options_open = true;
    state_of(a).sign_in.saved_profiles = {{"quic://", "203.0.113.10:4433", "", "", "alice"},
                        {"https://", "files.example.com", "", "", "bob"}};
    // This draw lays the page out with the error box and the open certificate section, which gives
    // the scroll range. The next one shows the page at its bottom, and its log holds the scrolled
    // positions.
    draw("scrolled");
    scroll_page_to_bottom();
    const Shot shot = draw(dark ? "signin-details-dark" : "signin-details-light");

    const auto& error = item("login_error");
    // The logged rectangle is smaller than the box around it: 5 pixels up and to the left is still
    // the box's fill.
    expect_colour(shot.at({error.rect.min.x - 5, error.rect.min.y - 5}), p.danger_bg, "error box fill");
    const auto& reset = item("🔄 Reset & Re-enroll Server");
    expect_colour(shot.at({reset.rect.min.x + 4, (reset.rect.min.y + reset.rect.max.y) / 2}), p.accent, "reset button fill");
    const auto& field = item("##tls_server_name");
    expect_colour(shot.at({field.rect.max.x + 4, (field.rect.min.y + field.rect.max.y) / 2}), p.surface, "certificate section fill");
    EXPECT_NE(items.find("https://files.example.com  (bob)"), nullptr);
  }
}

TEST_F(SignInScreens, ALockedSignInButtonInBothThemes) {
  for (const auto mode : {theme::ThemeMode::Dark, theme::ThemeMode::Light}) {
    const bool dark = mode == theme::ThemeMode::Dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    set_theme(mode);
    state_of(app->app()).sign_in.lockout_until = app::Clock::now() + std::chrono::seconds(45);
    const Shot shot = draw(dark ? "signin-locked-dark" : "signin-locked-light");
    const auto* button = items.containing("Locked (");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->enabled);
    // Not the accent of a button that can be pressed.
    const theme::Color fill = shot.at({button->rect.min.x + 6, (button->rect.min.y + button->rect.max.y) / 2});
    // Adds the red and blue distances from the accent; green is left out. Distances of 25 and 20
    // pass with 45, while 30 and 10 give 40 and fail, because the sum must be above 40.
    EXPECT_GT(std::abs(fill.r - theme::palette(mode).accent.r) + std::abs(fill.b - theme::palette(mode).accent.b), 40);
  }
}

TEST_F(SignInScreens, TrustDialogAndErrorToastOverThePage) {
  set_theme(theme::ThemeMode::Dark);
  const auto p = theme::palette(theme::ThemeMode::Dark);
  state_of(app->app()).overlays.modal = app::modal::TrustServer{
      .server_address = "quic://203.0.113.10:4433",
      .host = "203.0.113.10",
      .certs_dir = "/home/alice/.config/sorvani-explorer/servers/203.0.113.10",
      .fingerprint = "SHA256:3F:A9:1C:77:0B:5E:D2:84:19:C6:4A:EE:70:12:9B:33:D8:61:F0:2A:BC:45:97:0E:6D:18:C3:5A:E2:7F:04:B9"};
  // Toast and dialog are both set before the single draw, so the toast's colour is checked while
  // the dialog is open.
  app->app().push_toast("Rename failed: File exists (os error 17)", app::ToastKind::Error);
  const Shot shot = draw("trust-dialog-and-toast");

  const auto& trust = item("✓ Trust & Enroll Device");
  expect_colour(shot.at({trust.rect.min.x + 5, (trust.rect.min.y + trust.rect.max.y) / 2}), p.accent, "trust button fill");
  EXPECT_GE(trust.rect.max.x - trust.rect.min.x, 190.0f);
  EXPECT_GE(trust.rect.max.y - trust.rect.min.y, 34.0f);
  // The dialog sits in the middle of the screen on the card colour.
  expect_colour(shot.at({trust.rect.min.x - 12, trust.rect.min.y - 30}), p.card, "dialog fill");

  const auto& toast = item("Rename failed: File exists (os error 17)");
  expect_colour(shot.at({toast.rect.min.x + 4, (toast.rect.min.y + toast.rect.max.y) / 2}), p.toast_error_bg, "error toast fill");
  // The toast keeps 16 pixels to the right edge: in a frame 1260 wide its rectangle ends at 1244,
  // give or take 1.5.
  EXPECT_NEAR(toast.rect.max.x, shot.width - 16.0f, 1.5f);
}

TEST_F(SignInScreens, UnsavedTabsQuestionBeforeASignInToAnotherServer) {
  for (const auto mode : {theme::ThemeMode::Dark, theme::ThemeMode::Light}) {
    set_theme(mode);
    // Then::SignIn goes with the button text looked up below. The second round replaces the dialog
    // left by the first.
    state_of(app->app()).overlays.modal = app::modal::DiscardEdits{app::modal::DiscardEdits::Then::SignIn, {}, {"main.cpp", "notes.md"}};
    const Shot shot =
        draw(mode == theme::ThemeMode::Dark ? "discard-before-sign-in-dark" : "discard-before-sign-in-light");
    const auto& discard = item("Discard & Sign In");
    const auto& cancel = item("Cancel");
    EXPECT_LT(discard.rect.max.x, cancel.rect.min.x);
    expect_colour(shot.at({discard.rect.min.x + 4, (discard.rect.min.y + discard.rect.max.y) / 2}), theme::palette(mode).danger,
                  "discard fill");
  }
}

}  // namespace
}  // namespace orvexa
