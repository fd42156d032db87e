// The program's fonts across frames, headless: characters that texts and typing bring reach
// the atlas between two frames, and only when something new arrived.

#include "app_state.hpp"
#include "controller.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "ui/app_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

namespace orvexa::testing {
namespace {

using theme::TextStyle;

// The signed-in window on the program's own fonts.
struct FontsFrames {
  FontsFrames() {
    auto& s = state_of(app());
    s.sign_in.logged_in = true;
    s.session.signed_in_user = "alice";
    s.session.signed_in_host = "files.example";
    s.view.split_local_pane = false;
    frame();
  }
  app::OrvexaApp& app() { return window->app(); }
  void frame() { ui.frame(*window); }
  // The answer to a listing of `folder` the pane asked for just now.
  void list(const std::string& folder, std::vector<protocol::FileEntry> entries) {
    app().navigate_to(remote_path::RemotePath(folder), app::History::Push);
    log->queued.emplace_back(
        net::BackendEvent::DirListed{remote_path::RemotePath(folder), std::move(entries), std::nullopt, log->newest_listing});
  }
  static bool holds(TextStyle style, char32_t c) { return theme::font(style)->FindGlyphNoFallback(c) != nullptr; }

  std::shared_ptr<FakeBackendLog> log = std::make_shared<FakeBackendLog>();
  FakeUi ui{std::filesystem::path("/usr/share/fonts/truetype")};
  std::unique_ptr<ui::AppWindow> window =
      ui::AppWindow::create(ui, std::make_unique<app::OrvexaApp>(std::make_unique<FakeBackend>(log)));
};

TEST(FontsInFrames, AListingsNamesAreInTheAtlasFromTheNextFrameOn) {
  FontsFrames f;
  const int builds = f.ui.atlas_builds;
  EXPECT_FALSE(f.holds(TextStyle::Body, U'日'));

  f.list("/srv", {entry("/srv/日本.txt"), entry("/srv/Жук.txt")});
  const int repaints = f.ui.repaints->count;
  f.frame();  // the listing arrives and is drawn
  EXPECT_GT(f.ui.repaints->count, repaints);  // the next frame is asked for at once
  f.frame();
  for (char32_t c : {U'日', U'本', U'Ж', U'у'}) {
    EXPECT_TRUE(f.holds(TextStyle::Body, c)) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_TRUE(f.holds(TextStyle::Small, c));
  }
  EXPECT_EQ(f.ui.atlas_builds, builds + 1);

  // Frames that bring nothing new, even the same listing again, leave the atlas alone.
  f.frame();
  f.list("/srv", {entry("/srv/日本.txt")});
  f.frame();
  f.frame();
  EXPECT_EQ(f.ui.atlas_builds, builds + 1);
}

TEST(FontsInFrames, TypedCharactersAreInTheAtlasInTheFrameThatTakesThemIn) {
  FontsFrames f;
  const int builds = f.ui.atlas_builds;
  f.ui.input.character(U'日');
  f.ui.input.character(U'ж');
  f.frame();
  EXPECT_TRUE(f.holds(TextStyle::Body, U'日'));
  EXPECT_TRUE(f.holds(TextStyle::Monospace, U'ж'));
  EXPECT_EQ(f.ui.atlas_builds, builds + 1);
}

TEST(FontsInFrames, ANameNoFontCanShowKeepsAReplacementMark) {
  FontsFrames f;
  f.list("/srv", {entry("/srv/\U000F0000.bin")});
  f.frame();
  f.frame();
  const ImFont* body = theme::font(TextStyle::Body);
  ASSERT_NE(body->FindGlyphNoFallback(0xFFFD), nullptr);
  EXPECT_EQ(body->FindGlyph(0xF0000), body->FindGlyphNoFallback(0xFFFD));
}

}  // namespace
}  // namespace orvexa::testing
