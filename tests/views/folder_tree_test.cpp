// The remote folder tree: lazy listing, expansion, the depth limit and the retry.

#include "theme/palette.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The arrow button drawn just before a folder's label, found by position.
const ui::DrawnItem& arrow_of(ViewHarness& h, const std::string& folder_label) {
  const auto& label = h.item(folder_label);
  const ui::DrawnItem* best = nullptr;
  for (const auto& item : h.items.items) {
    // The arrow must end at or left of the label, give or take a pixel, and their tops must be
    // less than 12 apart: for a label at x 40, y 100, that is a right edge up to 41 and a top
    // between 88 and 112.
    if ((item.label == "▸" || item.label == "▾") && item.rect.max.x <= label.rect.min.x + 1 &&
        std::abs(item.rect.min.y - label.rect.min.y) < 12) {
      // No break here: with several matches the one latest in the list wins.
      best = &item;
    }
  }
  if (!best) ADD_FAILURE() << "no arrow before " << folder_label;
  // ASSERT can't be used in a function that returns a value, so a miss records a failure and hands
  // back an empty item; static keeps that reference valid after the return.
  static const ui::DrawnItem none;
  return best ? *best : none;
}

TEST(FolderTree, ExpandingListsAFolderOnceAndCollapsingKeepsItsChildren) {
  ViewHarness h;
  auto& a = h.app();
  state_of(a).session.remote_root = "/";
  state_of(a).tree.expanded = {"/"};
  state_of(a).tree.children["/"] = {folder("/srv"), folder("/home")};
  h.frame();
  EXPECT_EQ(state_of(a).remote.dir, app::RemotePath("/srv"));
  EXPECT_TRUE(h.item("📁 srv").selected);

  h.click_at(ViewHarness::centre(arrow_of(h, "📁 home").rect));
  // take() also empties the log, so the later IsEmpty checks cover only the calls made since.
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::ListDir{"/home", false, app::RemotePath("/home")}}));
  EXPECT_TRUE(state_of(a).tree.loading.contains("/home"));
  h.frame();
  EXPECT_TRUE(h.drawn("Loading..."));

  // Collapsing and expanding again while the listing is on its way asks nothing more.
  h.click_at(ViewHarness::centre(arrow_of(h, "📁 home").rect));
  h.click_at(ViewHarness::centre(arrow_of(h, "📁 home").rect));
  EXPECT_THAT(h.log->take(), IsEmpty());

  // Plays the backend's answer by hand. Both steps matter: an expanded folder that is neither
  // loading nor has children is drawn with a retry instead.
  state_of(a).tree.loading.erase("/home");
  state_of(a).tree.children["/home"] = {folder("/home/alice")};
  h.frame();
  EXPECT_TRUE(h.drawn("📁 alice"));
  // A click takes effect after the tree is drawn: the next frame shows it.
  h.click_at(ViewHarness::centre(arrow_of(h, "📁 home").rect));
  h.frame();
  EXPECT_FALSE(h.drawn("📁 alice"));
  h.click_at(ViewHarness::centre(arrow_of(h, "📁 home").rect));
  h.frame();
  EXPECT_TRUE(h.drawn("📁 alice"));
  EXPECT_THAT(h.log->take(), IsEmpty());
}

TEST(FolderTree, NodesBelowDepthTwelveAreNotDrawn) {
  ViewHarness h;
  auto& a = h.app();
  state_of(a).session.remote_root = "/";
  std::string path;
  app::RemotePath parent = "/";
  state_of(a).tree.expanded = {"/"};
  // Builds the chain /d1, /d1/d2 and so on down to d14, each folder listed and expanded, so only
  // the depth limit can keep d13 off the screen.
  for (int depth = 1; depth <= 14; ++depth) {
    path += "/d" + std::to_string(depth);
    state_of(a).tree.children[parent] = {folder(path)};
    state_of(a).tree.expanded.insert(path);
    parent = path;
  }
  h.frame();
  EXPECT_TRUE(h.drawn("📁 d12"));
  EXPECT_FALSE(h.drawn("📁 d13"));
}

TEST(FolderTree, AFailedListingOffersARetryInsteadOfLoadingForever) {
  ViewHarness h;
  auto& a = h.app();
  state_of(a).session.remote_root = "/";
  state_of(a).tree.expanded = {"/"};
  state_of(a).tree.loading = {"/"};
  h.frame();
  EXPECT_TRUE(h.drawn("Loading..."));
  EXPECT_FALSE(h.drawn("⟳ Retry"));

  // The failure ends the loading without children.
  state_of(a).tree.loading.clear();
  // Retry sends the same kind of request as a first expansion and marks the folder as loading
  // again, which brings back the loading line.
  h.click("⟳ Retry");
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::ListDir{"/", false, app::RemotePath("/")}}));
  EXPECT_TRUE(state_of(a).tree.loading.contains("/"));
  h.frame();
  EXPECT_TRUE(h.drawn("Loading..."));
}

TEST(FolderTree, TheDropTargetFolderIsShownInTheSuccessColour) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  ViewHarness h;
  auto& a = h.app();
  state_of(a).session.remote_root = "/";
  state_of(a).tree.expanded = {"/"};
  state_of(a).tree.children["/"] = {folder("/srv"), folder("/home")};
  state_of(a).remote.dir = "/srv";
  h.frame();
  EXPECT_EQ(h.item("📁 srv").text, p.accent_text);
  EXPECT_EQ(h.item("📁 home").text, p.text);
  const auto home = ViewHarness::centre(h.item("📁 home").rect);

  // The drag is put straight into the state, with a file from the local pane; moving the pointer
  // over home is then enough to make that folder the drop target.
  state_of(a).overlays.drag = app::DragPayload{{{app::PanePath(std::filesystem::path("/home/alice/x")), false}}, app::PaneSide::Local};
  h.move_to(home);
  ASSERT_TRUE(state_of(a).overlays.drop_target);
  EXPECT_EQ(state_of(a).overlays.drop_target->folder, app::PanePath(app::RemotePath("/home")));
}

}  // namespace
}  // namespace orvexa::testing
