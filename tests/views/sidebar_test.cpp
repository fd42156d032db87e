// The sidebar: connection card, bookmarks, mounts; the folder tree has its own tests.

#include "theme/palette.hpp"
#include "view_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Sidebar, PinAddsTheOpenFolderOnceLabelledByItsName) {
  struct Case {
    app::RemotePath dir;
    std::string label;
  };
  for (const auto& c : {Case{"/srv/data", "data"}, Case{"/", "/"}}) {
    ViewHarness h;
    h.app().remote_dir = c.dir;
    h.click("+ Pin");
    h.click("+ Pin");
    EXPECT_THAT(h.app().bookmarks, ElementsAre(app::Bookmark{c.label, c.dir, false}));
    h.frame();
    EXPECT_TRUE(h.item("★  " + c.label).selected);
  }
}

TEST(Sidebar, OnlyPinnedBookmarksCanBeRemovedAndTheOthersStayInOrder) {
  ViewHarness h;
  h.app().bookmarks = {{"home", "/home/alice", true}, {"a", "/a", false}, {"b", "/b", false}};
  h.frame();
  EXPECT_EQ(h.items.starting_with("×").size(), 2u);
  EXPECT_FALSE(h.item("★  home").selected);

  // The first "×" drawn belongs to "a".
  const auto* first = h.items.starting_with("×").front();
  h.click_at(ViewHarness::centre(first->rect));
  EXPECT_THAT(h.app().bookmarks,
              ElementsAre(app::Bookmark{"home", "/home/alice", true}, app::Bookmark{"b", "/b", false}));
}

TEST(Sidebar, MountsShowOnlyWhenTheServerHasThem) {
  ViewHarness h;
  h.frame();
  EXPECT_FALSE(h.drawn("REMOTE MOUNTS"));
  h.app().remote_mounts = {{"/mnt/usb", "vfat", "USB stick"}};
  h.app().remote_dir = "/mnt/usb";
  h.frame();
  EXPECT_TRUE(h.drawn("REMOTE MOUNTS"));
  EXPECT_TRUE(h.item("💾  USB stick").selected);
}

TEST(Sidebar, ConnectionCardNamesProtocolVersionAndLiveWatch) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  ViewHarness h;
  h.app().protocol = "quic://";
  h.app().server_version = "1.2";
  h.frame();
  EXPECT_TRUE(h.drawn("QUIC mTLS • v1.2"));
  EXPECT_TRUE(h.drawn("👤 alice"));
  EXPECT_FALSE(h.drawn("• Live"));
  h.app().watched_dir = app::RemotePath("/srv");
  h.frame();
  EXPECT_EQ(h.item("• Live").text, p.success);
}

TEST(Sidebar, SignOutDisconnectsAndKeepsTheFormButThePassword) {
  ViewHarness h;
  auto& a = h.app();
  a.server_input = "files.example:4433";
  a.username = "alice";
  a.password = "secret";
  a.remote_entries = {entry("/srv/a")};
  a.remote_selection = {"/srv/a"};
  a.bookmarks = {{"a", "/a", false}};
  a.watched_dir = app::RemotePath("/srv");
  a.modal = app::modal::About{};
  h.click("🔒 Sign Out / Switch Server");
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::Disconnect{true}}));
  EXPECT_FALSE(a.logged_in);
  EXPECT_THAT(a.password, IsEmpty());
  EXPECT_THAT(a.remote_entries, IsEmpty());
  EXPECT_THAT(a.remote_selection, IsEmpty());
  EXPECT_FALSE(a.watched_dir);
  EXPECT_FALSE(a.modal);
  EXPECT_EQ(a.server_input, "files.example:4433");
  EXPECT_EQ(a.username, "alice");
  EXPECT_EQ(a.bookmarks.size(), 1u);
}

TEST(Sidebar, ABookmarkUnderADraggedRowIsTheDropTarget) {
  ViewHarness h;
  h.app().bookmarks = {{"a", "/a", false}, {"b", "/b", false}};
  h.frame();
  const auto target = ViewHarness::centre(h.item("★  b").rect);
  h.app().drag = app::DragPayload{{{app::PanePath(app::RemotePath("/srv/x")), false}}, app::PaneSide::Remote};
  h.move_to(target);
  ASSERT_TRUE(h.app().drop_target);
  EXPECT_EQ(h.app().drop_target->folder, app::PanePath(app::RemotePath("/b")));
}

}  // namespace
}  // namespace orvexa::testing
