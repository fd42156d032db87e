// The right-click menus drawn in the whole window: what the items do with the selection, the
// dialogs they open and the state they change.

#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace orvexa::testing {
namespace {

using app::PaneSide;
using ::testing::ElementsAre;

// Puts known rows in both panes, opens a menu on one of them by name and leaves the backend log
// empty for the click that follows.
struct MenuHarness {
  MenuHarness() {
    auto& a = h.app();
    // The file stands ahead of the folder here, so the folders-first order of the archive's paths
    // cannot come from this listing's own order.
    state_of(a).remote.entries = {entry("/srv/a.txt"), folder("/srv/docs"), entry("/srv/backup.TAR.GZ")};
    state_of(a).local.entries = {entry("/home/alice/notes.md"), folder("/home/alice/music")};
  }

  // Without a row the menu is that of the empty space. A name that matches nothing fails the test,
  // though the menu still opens, as for empty space.
  void open(PaneSide side, std::optional<std::string> row) {
    std::optional<app::FileEntry> e;
    if (row) {
      for (const auto& r : side == PaneSide::Remote ? state_of(h.app()).remote.entries : state_of(h.app()).local.entries) {
        if (r.name == *row) e = r;
      }
      EXPECT_TRUE(e) << *row;
    }
    state_of(h.app()).overlays.context_menu = app::ContextMenu{e, {300, 200}, side};
    // An auto-sized window takes the size of what it held in the frame before.
    h.frame();
    h.frame();
    // Calls made while the menu was drawn are dropped, so the next take() holds only what the
    // click caused.
    h.log->take();
  }

  ViewHarness h;
};

TEST(ContextMenuInWindow, CountsAndTheArchiveNameFollowTheSelection) {
  MenuHarness m;
  // The selection is set before the menu opens, since the count in the label and the archive's
  // paths come from it. The clicked row "docs" is one of the three selected. Several items get the
  // general name "archive", a single one its own name.
  state_of(m.h.app()).remote.selection = {"/srv/a.txt", "/srv/docs", "/srv/backup.TAR.GZ"};
  m.open(PaneSide::Remote, "docs");
  EXPECT_TRUE(m.h.drawn("⬇  Download to Downloads (3)"));
  m.h.click("📦  Compress to .tar.gz...");
  ASSERT_TRUE(state_of(m.h.app()).overlays.modal);
  const auto& many = std::get<app::modal::Compress>(*state_of(m.h.app()).overlays.modal);
  EXPECT_EQ(many.archive_name, "archive.tar.gz");
  // In row order: folders first, then by name.
  EXPECT_THAT(many.paths, ElementsAre("/srv/docs", "/srv/a.txt", "/srv/backup.TAR.GZ"));

  // No selection: the right-clicked row alone.
  MenuHarness one;
  one.open(PaneSide::Remote, "docs");
  EXPECT_TRUE(one.h.drawn("⬇  Download to Downloads (1)"));
  one.h.click("📦  Compress to .tar.gz...");
  EXPECT_EQ(std::get<app::modal::Compress>(*state_of(one.h.app()).overlays.modal).archive_name, "docs.tar.gz");
}

TEST(ContextMenuInWindow, ItemsCallTheBackendAndCloseTheMenu) {
  struct Case {
    PaneSide side;
    std::optional<std::string> row;
    std::string item;
    BackendCalls calls;
  };
  // The empty space stands for the pane's open folder, "/srv" or "/home/alice", so its properties
  // are asked for by that path. Each list is all that the click may send: one call more or fewer
  // fails.
  const Case cases[] = {
      {PaneSide::Remote, std::nullopt, "⬆  Upload File(s)...", {call::PickUploadFiles{}}},
      {PaneSide::Remote, std::nullopt, "⬆📁  Upload Folder...", {call::PickUploadFolder{}}},
      {PaneSide::Remote, std::nullopt, "ℹ  Folder Properties (Alt+Enter)", {call::FetchRemoteProperties{"/srv"}}},
      {PaneSide::Local, std::nullopt, "ℹ  Folder Properties (Alt+Enter)",
       {call::FetchLocalProperties{"/home/alice"}}},
      {PaneSide::Remote, "a.txt", "📝  Preview / Edit", {call::OpenFileForEdit{"/srv/a.txt", app::EDIT_READ_LIMIT}}},
      {PaneSide::Remote, "a.txt", "💾  Download As...",
       {call::PickDownloadDestination{"/srv/a.txt", "a.txt", false, {}}}},
      {PaneSide::Remote, "a.txt", "ℹ  Properties (Alt+Enter)", {call::FetchRemoteProperties{"/srv/a.txt"}}},
      {PaneSide::Local, "notes.md", "ℹ  Properties (Alt+Enter)",
       {call::FetchLocalProperties{"/home/alice/notes.md"}}},
  };
  for (const auto& c : cases) {
    MenuHarness m;
    m.open(c.side, c.row);
    m.h.click(c.item);
    auto calls = m.h.log->take();
    // The download picker's start folder is the user's, which differs between machines.
    for (auto& made : calls) {
      // Other kinds of call give a null pointer here and are left as they are; the expected call
      // holds an empty start folder too.
      if (auto* pick = std::get_if<call::PickDownloadDestination>(&made)) pick->start_folder.clear();
    }
    EXPECT_EQ(calls, c.calls) << c.item;
    EXPECT_FALSE(state_of(m.h.app()).overlays.context_menu) << c.item;
  }
}

TEST(ContextMenuInWindow, ItemsOpenDialogsAndChangeTheState) {
  // Each case brings its own check, run on the app after the click, since the items leave
  // different traces: a dialog, a toast or the clipboard.
  struct Case {
    PaneSide side;
    std::optional<std::string> row;
    std::string item;
    std::function<void(app::OrvexaApp&)> check;
  };
  const Case cases[] = {
      {PaneSide::Remote, std::nullopt, "📁  New Folder",
       [](app::OrvexaApp& a) { EXPECT_EQ(std::get<app::modal::NewFolder>(*state_of(a).overlays.modal).side, PaneSide::Remote); }},
      {PaneSide::Local, std::nullopt, "📄  New File",
       [](app::OrvexaApp& a) { EXPECT_EQ(std::get<app::modal::NewFile>(*state_of(a).overlays.modal).side, PaneSide::Local); }},
      {PaneSide::Remote, "a.txt", "✏  Rename (F2)",
       [](app::OrvexaApp& a) {
         const auto& d = std::get<app::modal::Rename>(*state_of(a).overlays.modal);
         // A pane path holds either a remote or a local path, so this also checks which pane the
         // dialog works on.
         EXPECT_EQ(d.path, app::PanePath(app::RemotePath("/srv/a.txt")));
         EXPECT_EQ(d.new_name, "a.txt");
       }},
      {PaneSide::Local, "notes.md", "✕  Delete Permanently",
       [](app::OrvexaApp& a) {
         const auto& d = std::get<app::modal::Delete>(*state_of(a).overlays.modal);
         EXPECT_THAT(d.paths, ElementsAre(app::PanePath(std::filesystem::path("/home/alice/notes.md"))));
         EXPECT_EQ(d.side, PaneSide::Local);
         EXPECT_TRUE(d.permanent);
       }},
      {PaneSide::Remote, "a.txt", "🔗  Copy Remote Path",
       [](app::OrvexaApp& a) {
         EXPECT_STREQ(ImGui::GetClipboardText(), "/srv/a.txt");
         // ASSERT leaves only this lambda when it fails, which is enough to keep back() off an
         // empty list.
         ASSERT_FALSE(state_of(a).overlays.toasts.empty());
         EXPECT_EQ(state_of(a).overlays.toasts.back().message, "Copied remote path");
       }},
      {PaneSide::Local, "notes.md", "🔗  Copy Local Path",
       [](app::OrvexaApp& a) {
         EXPECT_STREQ(ImGui::GetClipboardText(), "/home/alice/notes.md");
         ASSERT_FALSE(state_of(a).overlays.toasts.empty());
         EXPECT_EQ(state_of(a).overlays.toasts.back().message, "Copied local path");
       }},
      {PaneSide::Remote, "a.txt", "✂  Cut (Ctrl+X)",
       [](app::OrvexaApp& a) {
         ASSERT_TRUE(state_of(a).clipboard);
         EXPECT_TRUE(state_of(a).clipboard->cut);
         EXPECT_EQ(state_of(a).clipboard->side, PaneSide::Remote);
       }},
  };
  for (const auto& c : cases) {
    MenuHarness m;
    // Set in the local cases too, where it must have no effect: the local delete expects just
    // "notes.md".
    state_of(m.h.app()).remote.selection = {"/srv/a.txt"};
    m.open(c.side, c.row);
    m.h.click(c.item);
    EXPECT_FALSE(state_of(m.h.app()).overlays.context_menu) << c.item;
    c.check(m.h.app());
  }
}

TEST(ContextMenuInWindow, OpenFolderOnALocalRowGoesThereWithHistory) {
  // The process id in the name keeps test runs at the same time out of each other's folders.
  const auto base = std::filesystem::temp_directory_path() / ("orvexa_menu_" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "music");
  {
    // The window lives in this inner block, so it is gone before its folder is removed from the
    // disk.
    MenuHarness m;
    // Opening a local folder works on the real disk; this setting lets the fake backend carry out
    // that work.
    m.h.log->run_local_work = true;
    state_of(m.h.app()).local.dir = base;
    state_of(m.h.app()).local.entries = {folder((base / "music").string())};
    m.open(PaneSide::Local, "music");
    m.h.click("📂  Open Folder");
    EXPECT_EQ(state_of(m.h.app()).local.dir, base / "music");
    EXPECT_THAT(state_of(m.h.app()).local.back, ElementsAre(base));
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace orvexa::testing
