/*
 * Drives folder navigation in the server pane and the local pane, checking the backend calls
 * recorded and the state left behind. The remote tests set state directly, call the methods and
 * compare the log, which take() returns and empties; no listing is ever delivered to them. The
 * local tests list a real scratch folder and apply the queued answers with settle(). Both rest on
 * one rule: a navigation is a request first, so busy flags change at once but the shown folder
 * waits for the answer.
 */
#include "controller.hpp"
#include "scratch_dir.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvexa::app {
namespace {

using testing::BackendCalls;
using testing::Controller;
using testing::entry;
namespace call = testing::call;
namespace fs = std::filesystem;
using protocol::EntryKind;

// Signed in, showing `dir` under the root `root`, nothing in flight.
void show(Controller& c, const char* dir, const char* root = "/") {
  state_of(c.app).sign_in.logged_in = true;
  state_of(c.app).session.remote_root = RemotePath(root);
  state_of(c.app).remote.dir = RemotePath(dir);
}

// Calls expected of a remote navigation, in this order: disk usage, then the listing. A refresh
// sends the ListDir alone, so its tests spell that call out.
BackendCalls listing(const char* path, bool hidden = false) {
  return {call::FetchDiskUsage{RemotePath(path)}, call::ListDir{RemotePath(path), hidden, std::nullopt}};
}

TEST(RemoteNavigation, NavigatingRequestsTheFolderAndResetsThePaneButNotItsFolder) {
  Controller c;
  show(c, "/srv");
  state_of(c.app).view.show_hidden = true;
  state_of(c.app).remote.selection = {RemotePath("/srv/a")};
  state_of(c.app).remote.anchor = 3;
  state_of(c.app).search.search_mode = state_of(c.app).search.searching = true;
  state_of(c.app).editors.active = RemotePath("/srv/a");
  c.app.navigate_to(RemotePath("/srv/www"), History::Push);
  EXPECT_EQ(c.log->take(), listing("/srv/www", true));
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/srv"));
  EXPECT_EQ(state_of(c.app).remote.back, std::vector{RemotePath("/srv")});
  // nav_loading alone marks a navigation; an explicit refresh raises both flags and a silent one
  // only list_loading.
  EXPECT_TRUE(state_of(c.app).remote.nav_loading);
  EXPECT_FALSE(state_of(c.app).remote.list_loading);
  EXPECT_FALSE(state_of(c.app).search.search_mode || state_of(c.app).search.searching);
  EXPECT_TRUE(state_of(c.app).remote.selection.empty());
  EXPECT_FALSE(state_of(c.app).remote.anchor);
  EXPECT_FALSE(state_of(c.app).editors.active);

  // The folder already shown: no history entry, but a fresh listing.
  c.app.navigate_to(RemotePath("/srv"), History::Push);
  // No listing was delivered, so the pane still shows /srv although /srv/www was requested. Going
  // to /srv therefore targets the shown folder, and back keeps its single entry from the first
  // call.
  EXPECT_EQ(state_of(c.app).remote.back.size(), 1u);
  EXPECT_EQ(c.log->take(), listing("/srv", true));

  Controller out;
  out.app.navigate_to(RemotePath("/srv"), History::Push);
  out.app.refresh(app::PaneSide::Remote);
  out.app.silent_refresh_remote();
  EXPECT_TRUE(out.log->calls.empty());
}

TEST(RemoteNavigation, BackForwardAndUpWalkTheHistoryWithinTheRoot) {
  Controller c;
  show(c, "/srv/a");
  // The newest entry is last. From /srv/a, going back takes /srv off the end, leaves / behind and
  // puts /srv/a into forward.
  state_of(c.app).remote.back = {RemotePath("/"), RemotePath("/srv")};
  c.app.go_back(app::PaneSide::Remote);
  EXPECT_EQ(c.log->take(), listing("/srv"));
  EXPECT_EQ(state_of(c.app).remote.back, std::vector{RemotePath("/")});
  EXPECT_EQ(state_of(c.app).remote.forward, std::vector{RemotePath("/srv/a")});
  // go_forward puts the folder shown at that moment into back. Without this assignment the pane
  // would still show /srv/a, and back could not regain /srv.
  state_of(c.app).remote.dir = RemotePath("/srv");  // the listing arrived
  c.app.go_forward(app::PaneSide::Remote);
  EXPECT_EQ(c.log->take(), listing("/srv/a"));
  EXPECT_TRUE(state_of(c.app).remote.forward.empty());
  EXPECT_EQ(state_of(c.app).remote.back, (std::vector{RemotePath("/"), RemotePath("/srv")}));

  // The session root, not the path's own parent, decides where going up ends: /srv has the parent
  // / but stays put when the root is /srv, while /srv/a under the same root may still climb to the
  // root itself.
  struct Case {
    const char* dir;
    const char* root;
    BackendCalls calls;
  } cases[] = {{"/srv/a", "/", listing("/srv")}, {"/srv", "/srv", {}}, {"/", "/", {}}, {"/srv/a", "/srv", listing("/srv")}};
  for (const auto& k : cases) {
    Controller u;
    show(u, k.dir, k.root);
    u.app.go_up(app::PaneSide::Remote);
    EXPECT_EQ(u.log->take(), k.calls) << k.dir << " in " << k.root;
  }
  Controller empty;
  show(empty, "/srv");
  empty.app.go_back(app::PaneSide::Remote);
  empty.app.go_forward(app::PaneSide::Remote);
  EXPECT_TRUE(empty.log->calls.empty());
}

TEST(RemoteNavigation, RefreshesDifferInTheBusyFlagsAndTheSilentOneWaitsForAListing) {
  Controller c;
  show(c, "/srv");
  state_of(c.app).remote.selection = {RemotePath("/srv/a")};
  c.app.refresh(app::PaneSide::Remote);
  EXPECT_TRUE(state_of(c.app).remote.nav_loading && state_of(c.app).remote.list_loading);
  EXPECT_EQ(state_of(c.app).remote.selection.size(), 1u);
  c.app.silent_refresh_remote();  // a listing is in flight already
  // A single ListDir, without disk usage: the silent refresh added nothing while list_loading was
  // set, so two listings do not overlap.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::ListDir{RemotePath("/srv"), false, std::nullopt}}));

  Controller s;
  show(s, "/srv");
  s.app.silent_refresh_remote();
  EXPECT_TRUE(state_of(s.app).remote.list_loading);
  EXPECT_FALSE(state_of(s.app).remote.nav_loading);
  EXPECT_EQ(s.log->take(), (BackendCalls{call::ListDir{RemotePath("/srv"), false, std::nullopt}}));
}

// The entry's kind decides, and for a link the target's name does: nginx.conf has an extension, so
// the link is edited as a file, whereas www has none, so it is listed as a folder. No call asks
// the server what the target is. Both outcomes use the link's own path.
TEST(RemoteNavigation, OpeningAnEntryListsFoldersAndEditsEverythingElse) {
  auto link_to = [](const char* target) {
    auto e = entry("/srv/ln", EntryKind::Symlink);
    e.symlink_target = RemotePath(target);
    return e;
  };
  const BackendCalls edit{call::OpenFileForEdit{RemotePath("/srv/ln"), EDIT_READ_LIMIT}};
  struct Case {
    const char* name;
    FileEntry entry;
    BackendCalls calls;
  } cases[] = {
      {"folder", entry("/srv/ln", EntryKind::Directory), listing("/srv/ln")},
      {"file", entry("/srv/ln"), edit},
      {"other", entry("/srv/ln", EntryKind::Other), edit},
      {"link without a target", entry("/srv/ln", EntryKind::Symlink), edit},
      {"link to a name with an extension", link_to("/etc/nginx.conf"), edit},
      {"link to a name without one", link_to("/var/www"), listing("/srv/ln")},
  };
  for (const auto& k : cases) {
    Controller c;
    show(c, "/srv");
    c.app.open_remote_entry(k.entry);
    EXPECT_EQ(c.log->take(), k.calls) << k.name;
  }
}

TEST(RemoteNavigation, AFileOpensInOneTabAndIsLoadedOnce) {
  Controller c;
  auto file = entry("/srv/app.py");
  file.size = 12;
  c.app.open_in_editor(file);
  // Clearing the active tab gives the second open something to do: it has to activate the existing
  // tab again, without a second tab or a second read.
  state_of(c.app).editors.active.reset();
  c.app.open_in_editor(file);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::OpenFileForEdit{RemotePath("/srv/app.py"), EDIT_READ_LIMIT}}));
  ASSERT_EQ(state_of(c.app).editors.tabs.size(), 1u);
  const auto& tab = state_of(c.app).editors.tabs[0];
  EXPECT_EQ(tab.name, "app.py");
  EXPECT_EQ(tab.size, 12u);
  EXPECT_TRUE(tab.loading);
  EXPECT_EQ(tab.language, syntax::from_path("/srv/app.py"));
  EXPECT_EQ(state_of(c.app).editors.active, RemotePath("/srv/app.py"));

  // A save of a tab that has not loaded would write an empty file over the real one.
  c.app.save_editor_tab(RemotePath("/srv/app.py"));
  EXPECT_TRUE(c.log->calls.empty());
}

TEST(RemoteNavigation, PropertiesOpenFreshForEitherPane) {
  Controller c;
  state_of(c.app).overlays.modal = modal::About{};
  c.app.open_properties(RemotePath("/srv/a"));
  auto& dialog = std::get<modal::Properties>(*state_of(c.app).overlays.modal);
  EXPECT_EQ(dialog.path, PanePath(RemotePath("/srv/a")));
  EXPECT_TRUE(dialog.loading);
  // Starting values until the answer arrives. Text and number must agree: 0644 is an octal
  // literal, 420 in decimal.
  EXPECT_EQ(dialog.octal_text, "0644");
  EXPECT_EQ(dialog.mode, 0644u);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::FetchRemoteProperties{RemotePath("/srv/a")}}));
}

// The local pane's listings are done by the backend on the real disk, as it would, and applied
// when their event arrives.
class LocalNavigation : public ::testing::Test {
 protected:
  // Each stream is a temporary closed at the end of its statement, so the files are complete
  // before the first listing. The start folder is assigned directly, which adds nothing to the
  // history.
  void SetUp() override {
    fs::create_directories(dir / "a" / "b");
    std::ofstream(dir / "a" / "f.txt") << "x";
    std::ofstream(dir / "a" / ".hidden") << "x";
    c.log->run_local_work = true;
    state_of(c.app).local.dir = dir.path();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : state_of(c.app).local.entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Until this runs, a finished listing only waits in the queue; the tests use that gap to look at
  // the state before it is applied.
  void settle() { c.app.process_backend_events(); }

  // Declared before the controller so that it is destroyed after it, since members go in reverse
  // order.
  test_support::ScratchDir dir;
  Controller c;
};

TEST_F(LocalNavigation, ListsTheFolderAndKeepsAHistory) {
  state_of(c.app).local.selection = {dir / "x"};
  c.app.navigate_local(dir / "a", History::Push);
  // Nothing changes until the listing arrives.
  EXPECT_EQ(state_of(c.app).local.dir, dir.path());
  EXPECT_TRUE(state_of(c.app).local.nav_loading);
  settle();
  EXPECT_FALSE(state_of(c.app).local.nav_loading);
  EXPECT_EQ(state_of(c.app).local.dir, dir / "a");
  EXPECT_EQ(state_of(c.app).local.path_text, (dir / "a").string());
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "f.txt"}));
  EXPECT_TRUE(state_of(c.app).local.selection.empty());
  EXPECT_EQ(state_of(c.app).local.back, std::vector{dir.path()});

  // Going up is a navigation of its own and adds dir/a to the history, which is why going back
  // returns to dir/a.
  c.app.go_up(app::PaneSide::Local);
  settle();
  EXPECT_EQ(state_of(c.app).local.dir, dir.path());
  c.app.go_back(app::PaneSide::Local);
  settle();
  EXPECT_EQ(state_of(c.app).local.dir, dir / "a");
  c.app.go_forward(app::PaneSide::Local);
  settle();
  EXPECT_EQ(state_of(c.app).local.dir, dir.path());

  state_of(c.app).view.show_hidden = true;
  c.log->take();
  c.app.navigate_local(dir / "a", History::Keep);
  EXPECT_EQ(c.log->take(), (testing::BackendCalls{testing::call::ListLocalDir{dir / "a", true}}));
  // Taking the calls out of the log does not take the answer out of the event queue, so a listing
  // is still there to apply.
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{".hidden", "b", "f.txt"}));
}

TEST_F(LocalNavigation, OnlyTheNewestListingIsShownAndARefreshKeepsANavigationOnItsWay) {
  c.log->run_local_work = false;
  c.app.navigate_local(dir / "a", History::Push);
  const auto first = c.log->newest_local_listing;
  c.app.navigate_local(dir / "a" / "b", History::Push);
  c.app.refresh(app::PaneSide::Local);
  // The refresh asks for the folder on its way, not the one shown.
  EXPECT_EQ(std::get<testing::call::ListLocalDir>(c.log->calls.back()).local, dir / "a" / "b");
  // A late answer to the first request. Its listing is real, yet the number it carries is no
  // longer the newest, so it must not change the pane.
  c.queue(net::BackendEvent::LocalListed{dir / "a", local_fs::list_local_dir(dir / "a", false), first});
  settle();
  EXPECT_EQ(state_of(c.app).local.dir, dir.path());
  c.answer_local_listing(dir / "a" / "b");
  EXPECT_EQ(state_of(c.app).local.dir, dir / "a" / "b");
  // One entry after two pushes: the shown folder is what goes into back, and dir/a was never
  // shown.
  EXPECT_EQ(state_of(c.app).local.back, std::vector{dir.path()});
}

TEST_F(LocalNavigation, AFolderThatCannotBeListedLeavesThePaneAndTellsWhy) {
  c.app.navigate_local(dir / "a", History::Push);
  settle();
  c.app.navigate_local(dir / "missing", History::Push);
  settle();
  EXPECT_EQ(state_of(c.app).local.dir, dir / "a");
  EXPECT_EQ(state_of(c.app).local.back.size(), 1u);
  ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 1u);
  EXPECT_EQ(state_of(c.app).overlays.toasts[0].kind, ToastKind::Error);
  EXPECT_TRUE(state_of(c.app).overlays.toasts[0].message.starts_with("Local open failed: ")) << state_of(c.app).overlays.toasts[0].message;

  // The refresh stays silent and keeps the folder.
  fs::remove_all(dir / "a");
  // The folder is gone, so this listing fails too. The toast count staying at one tells a failed
  // refresh from a failed navigation.
  c.app.refresh(app::PaneSide::Local);
  settle();
  EXPECT_EQ(state_of(c.app).local.dir, dir / "a");
  EXPECT_EQ(state_of(c.app).overlays.toasts.size(), 1u);
}

TEST_F(LocalNavigation, UpStopsAtTheRoot) {
  // "/" here, a drive root such as "C:\\" on Windows.
  const fs::path root = fs::current_path().root_path();
  c.app.navigate_local(root, History::Keep);
  settle();
  const auto back = state_of(c.app).local.back;
  c.log->take();
  c.app.go_up(app::PaneSide::Local);
  EXPECT_TRUE(c.log->calls.empty());
  EXPECT_EQ(state_of(c.app).local.dir, root);
  EXPECT_EQ(state_of(c.app).local.back, back);
}

}  // namespace
}  // namespace orvexa::app
