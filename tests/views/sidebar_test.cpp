// The sidebar: connection card, bookmarks, mounts; the folder tree has its own tests.

#include "theme/palette.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

namespace orvexa::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Sidebar, PinAddsTheOpenFolderOnceLabelledByItsName) {
  struct Case {
    app::RemotePath dir;
    std::string label;
  };
  // A folder is labelled by the last part of its path. The root has no such part, so its label is
  // the path itself.
  for (const auto& c : {Case{"/srv/data", "data"}, Case{"/", "/"}}) {
    ViewHarness h;
    state_of(h.app()).remote.dir = c.dir;
    h.click("+ Pin");
    // The second click must add nothing, as the folder is already in the list.
    h.click("+ Pin");
    // The last member is false for a bookmark the user pinned. The tests below set it to true for
    // one that cannot be removed.
    EXPECT_THAT(state_of(h.app()).bookmarks, ElementsAre(app::Bookmark{c.label, c.dir, false}));
    h.frame();
    // Selected because its path is the folder the remote pane shows.
    EXPECT_TRUE(h.item("★  " + c.label).selected);
  }
}

TEST(Sidebar, OnlyPinnedBookmarksCanBeRemovedAndTheOthersStayInOrder) {
  ViewHarness h;
  state_of(h.app()).bookmarks = {{"home", "/home/alice", true}, {"a", "/a", false}, {"b", "/b", false}};
  h.frame();
  // Three bookmarks but two crosses: "home" has its flag set and is drawn without one.
  EXPECT_EQ(h.items.starting_with("×").size(), 2u);
  EXPECT_FALSE(h.item("★  home").selected);

  // The first "×" drawn belongs to "a".
  const auto* first = h.items.starting_with("×").front();
  h.click_at(ViewHarness::centre(first->rect));
  // The neighbours on both sides of the removed bookmark are still there in their old order, with
  // their paths and flags unchanged.
  EXPECT_THAT(state_of(h.app()).bookmarks,
              ElementsAre(app::Bookmark{"home", "/home/alice", true}, app::Bookmark{"b", "/b", false}));
}

TEST(Sidebar, LongBookmarkAndMountLabelsStayInsideTheSidebarAndShowThemselvesWholeOnHover) {
  const std::string long_name = "a folder whose name is far longer than the sidebar is wide";
  ViewHarness h;
  state_of(h.app()).bookmarks = {{"Root (" + long_name + ")", "/", true}, {long_name, "/a", false}};
  state_of(h.app()).session.remote_mounts = {{"/mnt/usb", "vfat", long_name}};
  h.frame();
  // "+ Pin" sits at the sidebar's right edge.
  const float right = h.item("+ Pin").rect.max.x;
  // Each label is built as the sidebar draws it, with its symbol and two spaces, because items are
  // looked up by their whole label even when the drawn text is cut.
  for (const std::string& label : {"★  Root (" + long_name + ")", "★  " + long_name, "💾  " + long_name}) {
    SCOPED_TRACE(label);
    // A selectable's rectangle takes in half the spacing after it.
    EXPECT_LE(h.item(label).rect.max.x - ImGui::GetStyle().ItemSpacing.x / 2, right);
    // The tooltip holds the label including its symbol, so a cut name can still be read in full.
    EXPECT_EQ(h.item(label).tooltip, label);
  }
  // The root bookmark has no cross, so the first one belongs to the long-named bookmark. That
  // label has to leave room for it as well as stay inside the sidebar.
  const auto* remove = h.items.starting_with("×").front();
  EXPECT_LE(h.item("★  " + long_name).rect.max.x, remove->rect.min.x);
  EXPECT_LE(remove->rect.max.x, right);
}

TEST(Sidebar, MountsShowOnlyWhenTheServerHasThem) {
  ViewHarness h;
  h.frame();
  EXPECT_FALSE(h.drawn("REMOTE MOUNTS"));
  state_of(h.app()).session.remote_mounts = {{"/mnt/usb", "vfat", "USB stick"}};
  // A mount is marked as selected when the remote pane shows its mount point, the same rule as for
  // bookmarks.
  state_of(h.app()).remote.dir = "/mnt/usb";
  h.frame();
  EXPECT_TRUE(h.drawn("REMOTE MOUNTS"));
  EXPECT_TRUE(h.item("💾  USB stick").selected);
}

TEST(Sidebar, ConnectionCardNamesProtocolVersionAndLiveWatch) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  ViewHarness h;
  state_of(h.app()).form.protocol = "quic://";
  state_of(h.app()).session.server_version = "1.2";
  h.frame();
  EXPECT_TRUE(h.drawn("QUIC mTLS • v1.2"));
  EXPECT_TRUE(h.drawn("👤 alice"));
  EXPECT_FALSE(h.drawn("• Live"));
  // A watched folder is what makes the live mark appear. Before this line there is none, so the
  // mark is absent.
  state_of(h.app()).watch.watched_dir = app::RemotePath("/srv");
  h.frame();
  EXPECT_EQ(h.item("• Live").text, p.success);
}

TEST(Sidebar, SignOutDisconnectsAndKeepsTheFormButThePassword) {
  ViewHarness h;
  auto& a = h.app();
  state_of(a).form.server_input = "files.example:4433";
  state_of(a).form.username = "alice";
  state_of(a).form.password = "secret";
  // Everything that sign-out has to clear is filled first, since an empty list would pass the
  // checks below even if nothing were cleared.
  state_of(a).remote.entries = {entry("/srv/a")};
  state_of(a).remote.selection = {"/srv/a"};
  state_of(a).bookmarks = {{"a", "/a", false}};
  state_of(a).watch.watched_dir = app::RemotePath("/srv");
  // A dialog that is open at sign-out has to go too, as it may belong to the session that ends.
  state_of(a).overlays.modal = app::modal::About{};
  h.click("🔒 Sign Out / Switch Server");
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::Disconnect{true}}));
  EXPECT_FALSE(state_of(a).sign_in.logged_in);
  EXPECT_THAT(state_of(a).form.password, IsEmpty());
  EXPECT_THAT(state_of(a).remote.entries, IsEmpty());
  EXPECT_THAT(state_of(a).remote.selection, IsEmpty());
  EXPECT_FALSE(state_of(a).watch.watched_dir);
  EXPECT_FALSE(state_of(a).overlays.modal);
  // The server, the user name and the bookmarks outlive the session, so signing in again asks for
  // the password alone.
  EXPECT_EQ(state_of(a).form.server_input, "files.example:4433");
  EXPECT_EQ(state_of(a).form.username, "alice");
  EXPECT_EQ(state_of(a).bookmarks.size(), 1u);
}

TEST(Sidebar, SignOutWithAnEditedTabAsksFirstAndDropsNothingUntilTheUserSaysSo) {
  ViewHarness h;
  auto& a = h.app();
  app::EditorTab tab;
  tab.path = "/srv/notes.md";
  tab.name = "notes.md";
  // A tab counts as edited when its text differs from its baseline, so the two are given different
  // values.
  tab.baseline = "old";
  tab.text = "old, edited";
  state_of(a).editors.tabs = {tab};
  h.click("🔒 Sign Out / Switch Server");
  EXPECT_TRUE(h.log->take().empty()) << "nothing is disconnected yet";
  EXPECT_TRUE(state_of(a).sign_in.logged_in);
  ASSERT_TRUE(state_of(a).overlays.modal);
  const auto& question = std::get<app::modal::DiscardEdits>(*state_of(a).overlays.modal);
  // The question remembers what it interrupted, and confirming it carries on with that: here,
  // signing out.
  EXPECT_EQ(question.then, app::modal::DiscardEdits::Then::SignOut);
  EXPECT_EQ(question.names, std::vector<std::string>{"notes.md"});
  // Asking must not touch the text, or a user who backs out would already have lost the edits.
  EXPECT_EQ(state_of(a).editors.tabs.at(0).text, "old, edited");

  // The question was opened by the last click, so a frame draws it before its button is looked up.
  h.frame();
  h.click("Discard & Sign Out");
  EXPECT_THAT(h.log->take(), ElementsAre(BackendCall{call::Disconnect{true}}));
  EXPECT_FALSE(state_of(a).sign_in.logged_in);
  EXPECT_TRUE(state_of(a).editors.tabs.empty());
}

TEST(Sidebar, ABookmarkUnderADraggedRowIsTheDropTarget) {
  ViewHarness h;
  state_of(h.app()).bookmarks = {{"a", "/a", false}, {"b", "/b", false}};
  h.frame();
  const auto target = ViewHarness::centre(h.item("★  b").rect);
  // The drag is written into the state instead of being started from a row, so the test needs no
  // listing. It carries one remote path.
  state_of(h.app()).overlays.drag = app::DragPayload{{{app::PanePath(app::RemotePath("/srv/x")), false}}, app::PaneSide::Remote};
  // Moving the pointer is enough to set the target. Nothing is released, so nothing is moved.
  h.move_to(target);
  ASSERT_TRUE(state_of(h.app()).overlays.drop_target);
  EXPECT_EQ(state_of(h.app()).overlays.drop_target->folder, app::PanePath(app::RemotePath("/b")));
}

}  // namespace
}  // namespace orvexa::testing
