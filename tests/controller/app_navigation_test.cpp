#include "controller.hpp"
#include "scratch_dir.hpp"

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
  c.app.logged_in = true;
  c.app.remote_root = RemotePath(root);
  c.app.remote_dir = RemotePath(dir);
}

BackendCalls listing(const char* path, bool hidden = false) {
  return {call::FetchDiskUsage{RemotePath(path)}, call::ListDir{RemotePath(path), hidden, std::nullopt}};
}

TEST(RemoteNavigation, NavigatingRequestsTheFolderAndResetsThePaneButNotItsFolder) {
  Controller c;
  show(c, "/srv");
  c.app.show_hidden = true;
  c.app.remote_selection = {RemotePath("/srv/a")};
  c.app.remote_anchor = 3;
  c.app.search_mode = c.app.searching = true;
  c.app.active_editor = RemotePath("/srv/a");
  c.app.navigate_to(RemotePath("/srv/www"), History::Push);
  EXPECT_EQ(c.log->take(), listing("/srv/www", true));
  EXPECT_EQ(c.app.remote_dir, RemotePath("/srv"));
  EXPECT_EQ(c.app.remote_back, std::vector{RemotePath("/srv")});
  EXPECT_TRUE(c.app.nav_loading);
  EXPECT_FALSE(c.app.list_loading);
  EXPECT_FALSE(c.app.search_mode || c.app.searching);
  EXPECT_TRUE(c.app.remote_selection.empty());
  EXPECT_FALSE(c.app.remote_anchor);
  EXPECT_FALSE(c.app.active_editor);

  // The folder already shown: no history entry, but a fresh listing.
  c.app.navigate_to(RemotePath("/srv"), History::Push);
  EXPECT_EQ(c.app.remote_back.size(), 1u);
  EXPECT_EQ(c.log->take(), listing("/srv", true));

  Controller out;
  out.app.navigate_to(RemotePath("/srv"), History::Push);
  out.app.refresh_current_dir();
  out.app.silent_refresh_remote();
  EXPECT_TRUE(out.log->calls.empty());
}

TEST(RemoteNavigation, BackForwardAndUpWalkTheHistoryWithinTheRoot) {
  Controller c;
  show(c, "/srv/a");
  c.app.remote_back = {RemotePath("/"), RemotePath("/srv")};
  c.app.go_back();
  EXPECT_EQ(c.log->take(), listing("/srv"));
  EXPECT_EQ(c.app.remote_back, std::vector{RemotePath("/")});
  EXPECT_EQ(c.app.remote_forward, std::vector{RemotePath("/srv/a")});
  c.app.remote_dir = RemotePath("/srv");  // the listing arrived
  c.app.go_forward();
  EXPECT_EQ(c.log->take(), listing("/srv/a"));
  EXPECT_TRUE(c.app.remote_forward.empty());
  EXPECT_EQ(c.app.remote_back, (std::vector{RemotePath("/"), RemotePath("/srv")}));

  struct Case {
    const char* dir;
    const char* root;
    BackendCalls calls;
  } cases[] = {{"/srv/a", "/", listing("/srv")}, {"/srv", "/srv", {}}, {"/", "/", {}}, {"/srv/a", "/srv", listing("/srv")}};
  for (const auto& k : cases) {
    Controller u;
    show(u, k.dir, k.root);
    u.app.go_up();
    EXPECT_EQ(u.log->take(), k.calls) << k.dir << " in " << k.root;
  }
  Controller empty;
  show(empty, "/srv");
  empty.app.go_back();
  empty.app.go_forward();
  EXPECT_TRUE(empty.log->calls.empty());
}

TEST(RemoteNavigation, RefreshesDifferInTheBusyFlagsAndTheSilentOneWaitsForAListing) {
  Controller c;
  show(c, "/srv");
  c.app.remote_selection = {RemotePath("/srv/a")};
  c.app.refresh_current_dir();
  EXPECT_TRUE(c.app.nav_loading && c.app.list_loading);
  EXPECT_EQ(c.app.remote_selection.size(), 1u);
  c.app.silent_refresh_remote();  // a listing is in flight already
  EXPECT_EQ(c.log->take(), (BackendCalls{call::ListDir{RemotePath("/srv"), false, std::nullopt}}));

  Controller s;
  show(s, "/srv");
  s.app.silent_refresh_remote();
  EXPECT_TRUE(s.app.list_loading);
  EXPECT_FALSE(s.app.nav_loading);
  EXPECT_EQ(s.log->take(), (BackendCalls{call::ListDir{RemotePath("/srv"), false, std::nullopt}}));
}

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
  c.app.active_editor.reset();
  c.app.open_in_editor(file);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::OpenFileForEdit{RemotePath("/srv/app.py"), EDIT_READ_LIMIT}}));
  ASSERT_EQ(c.app.editor_tabs.size(), 1u);
  const auto& tab = c.app.editor_tabs[0];
  EXPECT_EQ(tab.name, "app.py");
  EXPECT_EQ(tab.size, 12u);
  EXPECT_TRUE(tab.loading);
  EXPECT_EQ(tab.language, syntax::from_path("/srv/app.py"));
  EXPECT_EQ(c.app.active_editor, RemotePath("/srv/app.py"));

  // A save of a tab that has not loaded would write an empty file over the real one.
  c.app.save_editor_tab(RemotePath("/srv/app.py"));
  EXPECT_TRUE(c.log->calls.empty());
}

TEST(RemoteNavigation, PropertiesOpenFreshForEitherPane) {
  Controller c;
  c.app.modal = modal::About{};
  c.app.open_properties(RemotePath("/srv/a"));
  auto& dialog = std::get<modal::Properties>(*c.app.modal);
  EXPECT_EQ(dialog.path, PanePath(RemotePath("/srv/a")));
  EXPECT_TRUE(dialog.loading);
  EXPECT_EQ(dialog.octal_text, "0644");
  EXPECT_EQ(dialog.mode, 0644u);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::FetchRemoteProperties{RemotePath("/srv/a")}}));
}

class LocalNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "a" / "b");
    std::ofstream(dir / "a" / "f.txt") << "x";
    std::ofstream(dir / "a" / ".hidden") << "x";
    c.app.local_dir = dir.path();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : c.app.local_entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  test_support::ScratchDir dir;
  Controller c;
};

TEST_F(LocalNavigation, ListsAtOnceAndKeepsAHistory) {
  c.app.local_selection = {dir / "x"};
  c.app.navigate_local(dir / "a", History::Push);
  EXPECT_EQ(c.app.local_dir, dir / "a");
  EXPECT_EQ(c.app.local_path_text, (dir / "a").string());
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "f.txt"}));
  EXPECT_TRUE(c.app.local_selection.empty());
  EXPECT_EQ(c.app.local_back, std::vector{dir.path()});

  c.app.local_go_up();
  EXPECT_EQ(c.app.local_dir, dir.path());
  c.app.local_go_back();
  EXPECT_EQ(c.app.local_dir, dir / "a");
  c.app.local_go_forward();
  EXPECT_EQ(c.app.local_dir, dir.path());

  c.app.show_hidden = true;
  c.app.navigate_local(dir / "a", History::Keep);
  EXPECT_EQ(names(), (std::vector<std::string>{".hidden", "b", "f.txt"}));
  EXPECT_TRUE(c.log->calls.empty());
}

TEST_F(LocalNavigation, AFolderThatCannotBeListedLeavesThePaneAndTellsWhy) {
  c.app.navigate_local(dir / "a", History::Push);
  c.app.navigate_local(dir / "missing", History::Push);
  EXPECT_EQ(c.app.local_dir, dir / "a");
  EXPECT_EQ(c.app.local_back.size(), 1u);
  ASSERT_EQ(c.app.toasts.size(), 1u);
  EXPECT_EQ(c.app.toasts[0].kind, ToastKind::Error);
  EXPECT_TRUE(c.app.toasts[0].message.starts_with("Local open failed: ")) << c.app.toasts[0].message;

  // The refresh stays silent and keeps the folder.
  fs::remove_all(dir / "a");
  c.app.refresh_local_dir();
  EXPECT_EQ(c.app.local_dir, dir / "a");
  EXPECT_EQ(c.app.toasts.size(), 1u);
}

TEST_F(LocalNavigation, UpStopsAtTheRoot) {
  // "/" here, a drive root such as "C:\\" on Windows.
  const fs::path root = fs::current_path().root_path();
  c.app.navigate_local(root, History::Keep);
  const auto back = c.app.local_back;
  c.app.local_go_up();
  EXPECT_EQ(c.app.local_dir, root);
  EXPECT_EQ(c.app.local_back, back);
}

}  // namespace
}  // namespace orvexa::app
