// A pane card's navigation row: history buttons, refresh, breadcrumbs and the path editor.

#include "theme/palette.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace orvexa::testing {
namespace {

using ::testing::ElementsAre;

TEST(PaneHeader, HistoryButtonsAreEnabledByTheirStacks) {
  ViewHarness h;
  h.frame();
  EXPECT_FALSE(h.item("◀").enabled);
  EXPECT_FALSE(h.item("▶").enabled);
  // Up is enabled because the harness starts in "/srv", which has a parent.
  EXPECT_TRUE(h.item("▲").enabled);
  // Filling one stack must leave the other button as it was, so a shared condition for both would
  // fail here.
  state_of(h.app()).remote.back = {"/"};
  h.frame();
  EXPECT_TRUE(h.item("◀").enabled);
  EXPECT_FALSE(h.item("▶").enabled);
}

TEST(PaneHeader, RemoteRefreshRelistsTheShownFolderWithTheBusyFlags) {
  ViewHarness h;
  state_of(h.app()).view.show_hidden = true;
  h.click("⟳");
  // The request carries the pane's folder and the hidden-files setting made above. The exact list
  // also shows that one click makes one request.
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::ListDir{"/srv", true, std::nullopt}}));
  // Nothing answers the listing in this test, so both flags are still up when they are read.
  EXPECT_TRUE(state_of(h.app()).remote.nav_loading);
  EXPECT_TRUE(state_of(h.app()).remote.list_loading);
}

TEST(PaneHeader, BreadcrumbsOfBothSides) {
  struct Case {
    app::RemotePath remote;
    std::vector<std::string> crumbs;
  };
  for (const auto& c : {Case{"/", {"/"}}, Case{"/srv/data", {"/", "srv", "data"}}}) {
    ViewHarness h;
    state_of(h.app()).remote.dir = c.remote;
    h.frame();
    std::vector<std::string> shown;
    // The selectables of the navigation row, right of its buttons.
    const app::Rect back = h.item("◀").rect;
    const float buttons_end = h.item("⟳").rect.max.x;
    for (const auto& item : h.items.items) {
      // Other parts of the window draw selectables too, such as the sidebar's bookmarks. Being
      // right of the refresh button and overlapping the back button's height leaves the crumbs.
      if (item.kind == ui::ItemKind::Selectable && item.rect.min.x > buttons_end && item.rect.min.y < back.max.y &&
          item.rect.max.y > back.min.y) {
        shown.push_back(item.label);
      }
    }
    EXPECT_EQ(shown, c.crumbs);
    // Separators stand between crumbs: "/srv/data" has three crumbs and two separators, "/" has
    // one crumb and none.
    EXPECT_EQ(h.items.starting_with("›").size(), c.crumbs.size() - 1);
  }

  ViewHarness h;
  state_of(h.app()).view.split_local_pane = true;
  state_of(h.app()).local.dir = "/home/ana";
  h.frame();
  EXPECT_TRUE(h.drawn("home"));
  EXPECT_TRUE(h.drawn("ana"));
}

TEST(PaneHeader, ADriveCrumbLeadsToTheDrivesRoot) {
  // On systems without drive letters the text is a single plain file name, so there is no drive
  // crumb to test.
  if (!std::filesystem::path("C:\\x").has_root_name()) GTEST_SKIP() << "this system's paths have no drives";
  ViewHarness h;
  state_of(h.app()).view.split_local_pane = true;
  state_of(h.app()).local.dir = "C:\\Users\\ana";
  h.frame();
  for (const char* crumb : {"C:", "/", "Users", "ana"}) EXPECT_TRUE(h.drawn(crumb)) << crumb;
  // The crumb, not the place button of the same name.
  const ui::DrawnItem* crumb = nullptr;
  for (const auto& item : h.items.items) {
    if (item.kind == ui::ItemKind::Selectable && item.label == "C:") crumb = &item;
  }
  ASSERT_NE(crumb, nullptr);
  // Empties the log, so that the check below sees the click's own calls.
  h.log->take();
  h.click_at(ViewHarness::centre(crumb->rect));
  // The trailing separator matters: on Windows "C:" alone means the current folder of that drive,
  // not its root.
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::ListLocalDir{"C:\\", false}}));
}

TEST(PaneHeader, EditingFillsTheFieldFromTheShownFolderAndEscapeLeavesIt) {
  ViewHarness h;
  state_of(h.app()).remote.dir = "/srv/data";
  // A leftover text shows that editing refills the field instead of reusing what it held.
  state_of(h.app()).remote.path_text = "stale";
  h.click("✎");
  EXPECT_TRUE(state_of(h.app()).remote.editing_path);
  EXPECT_EQ(state_of(h.app()).remote.path_text, "/srv/data");
  EXPECT_EQ(state_of(h.app()).view.active_pane, app::PaneSide::Remote);
  h.frame();
  h.key(app::key::Escape);
  EXPECT_FALSE(state_of(h.app()).remote.editing_path);
  // Neither starting the edit nor leaving it with Escape may ask the backend for a listing.
  EXPECT_THAT(h.log->take(), ::testing::IsEmpty());
}

TEST(PaneHeader, EnterInThePathFieldEndsEditing) {
  ViewHarness h;
  h.click("✎");
  h.frame();
  // No click goes into the field first: the typing relies on the field having the keyboard since
  // "✎" was clicked.
  h.type("/etc");
  h.key(app::key::Enter);
  EXPECT_FALSE(state_of(h.app()).remote.editing_path);
}

}  // namespace
}  // namespace orvexa::testing
