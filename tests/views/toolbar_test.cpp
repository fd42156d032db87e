// The top toolbar: the window-wide switches, the transfer buttons and the search box.

#include "theme/palette.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TopToolbar, PaneTransferButtonsCountOnlyTheShownSelectedRows) {
  // No test here sets a theme, so the expected colours rest on the window starting in the dark
  // one.
  const auto p = theme::palette(theme::ThemeMode::Dark);
  struct Case {
    std::set<std::filesystem::path> local_selected;
    std::string label;
    bool enabled;
    theme::Color fill, text;
  };
  const Case cases[] = {
      {{"/home/alice/a", "/home/alice/b", "/home/alice/c"}, "Local → Remote (3)", true, p.accent, theme::WHITE},
      // A selected path no longer listed is not counted.
      {{"/home/alice/a", "/home/alice/gone"}, "Local → Remote (1)", true, p.accent, theme::WHITE},
      {{}, "Local → Remote", false, p.widget, p.muted},
  };
  // Each case gets its own window, so no selection carries over from the case before.
  for (const auto& c : cases) {
    ViewHarness h;
    state_of(h.app()).view.split_local_pane = true;
    state_of(h.app()).local.entries = {entry("/home/alice/a"), entry("/home/alice/b"), entry("/home/alice/c")};
    state_of(h.app()).local.selection = c.local_selected;
    h.frame();
    // The count is part of the label, so a wrong count already fails this lookup. The reference
    // points into the item log, which the next frame clears, so read it before drawing again.
    const auto& button = h.item(c.label);
    EXPECT_EQ(button.enabled, c.enabled) << c.label;
    EXPECT_EQ(button.fill, c.fill) << c.label;
    EXPECT_EQ(button.text, c.text) << c.label;
    // In split view the transfer button takes the place of the upload buttons.
    EXPECT_FALSE(h.drawn("⬆ Upload Files"));
  }
}

TEST(TopToolbar, WithoutSplitViewTheUploadButtonsOpenThePickers) {
  ViewHarness h;
  h.frame();
  EXPECT_FALSE(h.item("⬇ Download").enabled);
  EXPECT_TRUE(h.item("⬆ Upload Files").enabled);
  h.click("⬆ Upload Files");
  h.click("⬆📁 Upload Folder");
  // The harness empties the call log once the window is created, so only these two clicks are in
  // it. ElementsAre also fixes their order and rejects any extra call.
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::PickUploadFiles{}}, BackendCall{call::PickUploadFolder{}}));

  state_of(h.app()).remote.entries = {entry("/srv/a")};
  state_of(h.app()).remote.selection = {"/srv/a"};
  // The state was changed directly, and the item log still describes the frame before, so a new
  // frame is needed to see the button enabled.
  h.frame();
  EXPECT_TRUE(h.item("⬇ Download").enabled);
}

TEST(TopToolbar, SwitchesFlipTheirFlagsAndNameTheCurrentView) {
  ViewHarness h;
  // click draws a frame of its own before it looks for the label, so no frame is needed first.
  h.click("☰ List");
  EXPECT_TRUE(state_of(h.app()).view.grid_view);
  h.frame();
  EXPECT_TRUE(h.drawn("⊞ Grid"));

  h.click(".*");
  EXPECT_TRUE(state_of(h.app()).view.show_hidden);
  h.frame();
  EXPECT_TRUE(h.item(".*").selected);

  h.click("◫ Split Local | Remote");
  EXPECT_TRUE(state_of(h.app()).view.split_local_pane);
}

TEST(TopToolbar, EnterInTheSearchBoxSearchesTheTrimmedTextAndNothingForBlanks) {
  struct Case {
    std::string typed;
    BackendCalls calls;
  };
  // The search starts in /srv because the harness sets that as the remote folder. Only the outer
  // blanks are dropped: "  report " becomes "report".
  const Case cases[] = {
      {"   ", {}},
      {"  report ", {call::Search{"/srv", "report"}}},
  };
  for (const auto& c : cases) {
    ViewHarness h;
    // The click gives the box the keyboard focus; without it the typed text and Enter would not
    // reach it.
    h.click("##remote_search");
    h.type(c.typed);
    h.key(app::key::Enter);
    EXPECT_EQ(h.log->take(), c.calls) << "typed \"" << c.typed << "\"";
    // The flag must be up exactly when the case expects a call, so blank text may not leave a
    // search pending.
    EXPECT_EQ(state_of(h.app()).search.searching, !c.calls.empty());
  }
}

TEST(TopToolbar, ClearButtonShowsOnlyWithAFilterOrSearchAndLeavesTheSearch) {
  ViewHarness h;
  h.frame();
  EXPECT_FALSE(h.drawn("✕"));

  // These fields are set by hand to stand for a search that already has one result and is still
  // running.
  state_of(h.app()).search.filter_text = "rep";
  state_of(h.app()).search.search_mode = true;
  state_of(h.app()).search.searching = true;
  state_of(h.app()).search.search_results = {entry("/srv/report.txt")};
  h.click("✕");
  EXPECT_THAT(state_of(h.app()).search.filter_text, IsEmpty());
  EXPECT_FALSE(state_of(h.app()).search.search_mode);
  EXPECT_THAT(state_of(h.app()).search.search_results, IsEmpty());
  // Results of the search just left do not bring it back.
  EXPECT_FALSE(state_of(h.app()).search.searching);
  h.frame();
  EXPECT_FALSE(h.drawn("✕"));
}

TEST(TopToolbar, InANarrowWindowTheSearchBoxGivesWayToTheSwitches) {
  struct Case {
    float width;
    bool split;
    bool filtering;  // the clear button shows too
  };
  // The smallest window, split; without split view the row's left part is wider.
  const Case cases[] = {{800, true, false}, {800, true, true}, {900, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} wide, split {}, filtering {}", c.width, c.split, c.filtering));
    ViewHarness h({c.width, 560});
    state_of(h.app()).view.split_local_pane = c.split;
    if (c.filtering) state_of(h.app()).search.filter_text = "rep";
    h.frame();
    h.frame();
    const app::Rect search = h.item("##remote_search").rect;
    // The strict comparisons rule out overlap on both sides: the box starts right of the last
    // switch and ends left of the clear button, so it is the box that shrinks.
    EXPECT_GT(search.min.x, h.item(".*").rect.max.x);
    EXPECT_GE(search.width(), 32.0f) << "still a field to type in";
    if (c.filtering) EXPECT_GT(h.item("✕").rect.min.x, search.max.x);
  }
  // With room to spare it keeps its own width.
  ViewHarness wide;
  wide.frame();
  // The default window is 1260 wide, well above the narrow cases.
  EXPECT_NEAR(wide.item("##remote_search").rect.width(), 155.0f, 1.0f);
}

}  // namespace
}  // namespace orvexa::testing
