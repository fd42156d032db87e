// The central area: the split layout, the pane cards' title actions, the empty folder, the
// search banner and which card is active.

#include "theme/palette.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace orvexa::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The central area is the window less the sidebar (228) and the panel's margins (8 each side).
float window_width_for_area(float area) { return area + 228 + 16; }

// Each case starts a new harness, because the window size is given when the harness is built. The
// area of 1000 is halved, while at 400 half would be about 200 and the local card keeps 240
// instead, so the remote card pays for it.
TEST(CentralArea, SplitViewSharesTheWidthAndNeverDrawsACardOfNoWidth) {
  struct Case {
    float area;
    float local, remote;
  };
  // The two widths and the gap of 6 come to 2 less than the area: 496 + 6 + 496 = 998 and 240 + 6
  // + 152 = 398. At 100 the local card alone is wider than the area, and the remote card is held
  // at 1 instead of going negative.
  const Case cases[] = {{1000, 496, 496}, {400, 240, 152}, {100, 240, 1}};
  for (const auto& c : cases) {
    ViewHarness h({window_width_for_area(c.area), 700});
    state_of(h.app()).view.split_local_pane = true;
    h.frame();
    // The rectangles are empty for a card that was not drawn, so this must stop the test before
    // the lines below dereference them.
    ASSERT_TRUE(state_of(h.app()).local.card_rect && state_of(h.app()).remote.card_rect) << c.area;
    EXPECT_NEAR(state_of(h.app()).local.card_rect->width(), c.local, 1) << c.area;
    EXPECT_NEAR(state_of(h.app()).remote.card_rect->width(), c.remote, 1) << c.area;
    // The gap is measured just where both cards fit the area. At 100 they do not.
    if (c.area >= 400) {
      EXPECT_NEAR(state_of(h.app()).remote.card_rect->min.x - state_of(h.app()).local.card_rect->max.x, 6, 1);
    }
  }
}

// Split view is not set here, so this also pins the harness's starting state: one pane, signed in
// as alice.
TEST(CentralArea, WithoutSplitViewOnlyTheRemoteCardIsDrawn) {
  ViewHarness h;
  h.frame();
  EXPECT_TRUE(state_of(h.app()).remote.card_rect);
  EXPECT_FALSE(state_of(h.app()).local.card_rect);
  EXPECT_TRUE(h.drawn("Remote: alice@files.example"));
  EXPECT_FALSE(h.drawn("Local Computer"));
}

TEST(PaneCard, TitleActionsReadFromLeftToRightInTheirOrder) {
  ViewHarness h;
  h.frame();
  const std::vector<std::string> order = {"⚡ Live", "⬆ File", "⬆ Folder", "+Dir", "+File"};
  // Starts at 1 because each label is compared with the one before it. The comparison is strict,
  // so neighbours may neither overlap nor touch.
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(h.item(order[i - 1]).rect.max.x, h.item(order[i]).rect.min.x) << order[i - 1] << " before " << order[i];
  }
}

TEST(PaneCard, TheTitleGivesWayToItsActionsAndShowsItsWholeTextOnHover) {
  // The narrowest window, split: the local card's place buttons leave its title little room.
  ViewHarness h(ImVec2{800, 560});
  state_of(h.app()).view.split_local_pane = true;
  state_of(h.app()).session.signed_in_host = "a-very-long-host-name.files.example.org";
  h.frame();
  h.frame();
  for (const char* title : {"Local Computer", "Remote: alice@a-very-long-host-name.files.example.org"}) {
    SCOPED_TRACE(title);
    const auto& label = h.item(title);
    // Every button on the title's row and right of its start begins where the title ends.
    for (const auto& item : h.items.items) {
      // Two items share a row when their vertical spans overlap. A button may be taller than the
      // title or sit a little off its line, so equal tops are not asked for.
      const bool same_row = item.rect.min.y <= label.rect.max.y && item.rect.max.y >= label.rect.min.y;
      // Buttons that start left of the title are skipped. This drops the local card's buttons when
      // the remote title is checked, as they lie in the card to its left.
      if (item.kind != ui::ItemKind::Button || !same_row || item.rect.min.x < label.rect.min.x) continue;
      EXPECT_LE(label.rect.max.x, item.rect.min.x) << item.label;
    }
  }
  // The cut title keeps its whole text as a tooltip.
  EXPECT_EQ(h.item("Remote: alice@a-very-long-host-name.files.example.org").tooltip,
            "Remote: alice@a-very-long-host-name.files.example.org");
}

TEST(PaneCard, LiveToggleStopsAndRestartsTheWatch) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  ViewHarness h;
  // Both fields are set by hand so that the checks after the click can see them being cleared.
  // Left at their defaults, those checks could pass without the toggle doing anything.
  state_of(h.app()).watch.watched_dir = app::RemotePath("/srv");
  state_of(h.app()).watch.refresh_pending = true;
  h.frame();
  EXPECT_EQ(h.item("⚡ Live").text, p.success);
  h.click("⚡ Live");
  // Taking the log also empties it, so the later check sees the calls made since then and not this
  // one.
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::StopWatch{}}));
  EXPECT_FALSE(state_of(h.app()).watch.live_refresh);
  EXPECT_FALSE(state_of(h.app()).watch.watched_dir);
  EXPECT_FALSE(state_of(h.app()).watch.refresh_pending);
  h.frame();
  EXPECT_EQ(h.item("⏸ Manual").text, p.muted);
  h.click("⏸ Manual");
  // The watched folder was cleared above, so "/srv" has to come from the folder the pane shows.
  // Other calls may come with the restart, hence Contains and not an exact list.
  EXPECT_THAT(h.log->take(), ::testing::Contains(BackendCall{call::WatchDir{"/srv"}}));
  EXPECT_TRUE(state_of(h.app()).watch.live_refresh);
}

TEST(PaneCard, NewItemButtonsOpenTheirDialogForTheCardsSide) {
  ViewHarness h;
  state_of(h.app()).view.split_local_pane = true;
  h.frame();
  // The local card's "+File" is drawn first.
  const auto local_new_file = h.items.starting_with("+File").front()->rect;
  // Both cards draw a "+File", so the click goes to a rectangle and not to a label.
  h.click_at(ViewHarness::centre(local_new_file));
  ASSERT_TRUE(state_of(h.app()).overlays.modal);
  const auto* dialog = std::get_if<app::modal::NewFile>(&*state_of(h.app()).overlays.modal);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->side, app::PaneSide::Local);
  EXPECT_EQ(state_of(h.app()).view.active_pane, app::PaneSide::Local);

  // With the first dialog gone, the ASSERT after the next click can pass just by a newly opened
  // one.
  state_of(h.app()).overlays.modal.reset();
  h.frame();
  h.click_at(ViewHarness::centre(h.items.starting_with("+Dir").back()->rect));
  ASSERT_TRUE(state_of(h.app()).overlays.modal);
  EXPECT_EQ(std::get<app::modal::NewFolder>(*state_of(h.app()).overlays.modal).side, app::PaneSide::Remote);
}

TEST(PaneCard, AnEmptyFolderShowsTheHintAndARightClickOpensTheFoldersMenu) {
  ViewHarness h;
  h.frame();
  const auto& hint = h.item("Empty directory — right-click to Paste or Create");
  // The second argument is the mouse button in ImGui's numbering: 0 is left, 1 is right.
  h.click_at(ViewHarness::centre(hint.rect), 1);
  ASSERT_TRUE(state_of(h.app()).overlays.context_menu);
  // A menu without an entry is the one for the folder itself, not for a row in it.
  EXPECT_FALSE(state_of(h.app()).overlays.context_menu->entry);
  EXPECT_EQ(state_of(h.app()).overlays.context_menu->side, app::PaneSide::Remote);
}

TEST(PaneCard, SearchBannerCountsTheResultsAndExitReturnsToTheFolder) {
  ViewHarness h;
  state_of(h.app()).search.search_mode = true;
  state_of(h.app()).search.filter_text = "x";
  h.frame();
  EXPECT_TRUE(h.drawn("🔍 Search 'x' (0 found)"));
  // The results are put straight into the state, so the banner's count is tested without a search
  // running.
  state_of(h.app()).search.search_results = {entry("/srv/x1"), entry("/srv/x2")};
  h.frame();
  EXPECT_TRUE(h.drawn("🔍 Search 'x' (2 found)"));
  h.click("Exit Search");
  EXPECT_FALSE(state_of(h.app()).search.search_mode);
  EXPECT_THAT(state_of(h.app()).search.filter_text, IsEmpty());
  EXPECT_THAT(state_of(h.app()).search.search_results, IsEmpty());
  EXPECT_FALSE(state_of(h.app()).search.searching);
}

TEST(PaneCard, AClickInACardMakesItActiveUnlessAMenuIsOpen) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  ViewHarness h;
  state_of(h.app()).view.split_local_pane = true;
  state_of(h.app()).view.active_pane = app::PaneSide::Remote;
  h.frame();
  EXPECT_EQ(h.item("Local Computer").text, p.text);
  const auto title = ViewHarness::centre(h.item("Local Computer").rect);

  // Remote is already active, and with the menu open the click on the local title must leave it
  // so. The same click at the same point after the reset shows that the menu alone made the
  // difference.
  state_of(h.app()).overlays.context_menu = app::ContextMenu{std::nullopt, {1, 1}, app::PaneSide::Remote};
  h.click_at(title);
  EXPECT_EQ(state_of(h.app()).view.active_pane, app::PaneSide::Remote);

  state_of(h.app()).overlays.context_menu.reset();
  h.click_at(title);
  EXPECT_EQ(state_of(h.app()).view.active_pane, app::PaneSide::Local);
  // The colour is read from the items of the last frame, so the title has to be drawn again after
  // the active pane has changed.
  h.frame();
  EXPECT_EQ(h.item("Local Computer").text, p.accent_text);
}

TEST(CentralArea, ClosingTheShownEditorTabReturnsToThePanesAtOnce) {
  ViewHarness h;
  app::EditorTab modified;
  modified.path = "/srv/a.txt";
  modified.name = "a.txt";
  modified.text = "x";
  app::EditorTab plain;
  plain.path = "/srv/b.txt";
  plain.name = "b.txt";
  // The first tab has text that differs from its untouched baseline, which gives it the "•" mark.
  // The second has neither set and counts as unchanged.
  state_of(h.app()).editors.tabs = {modified, plain};
  state_of(h.app()).editors.active = app::RemotePath("/srv/b.txt");
  h.frame();
  EXPECT_TRUE(h.drawn("📄 a.txt •"));
  EXPECT_TRUE(h.drawn("📄 b.txt"));
  EXPECT_FALSE(state_of(h.app()).remote.card_rect);
  // The shown tab holds no unsaved text, so it closes without a question.
  h.click_at(ViewHarness::centre(h.items.starting_with("×").back()->rect));
  EXPECT_FALSE(state_of(h.app()).editors.active);
  EXPECT_EQ(state_of(h.app()).editors.tabs.size(), 1u);
  // The test draws no frame of its own after the click, so the remote card must be back by the
  // time click_at returns.
  EXPECT_TRUE(state_of(h.app()).remote.card_rect);
}

}  // namespace
}  // namespace orvexa::testing
