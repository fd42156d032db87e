/*
 * Drives the right-click menu through whole drawn frames and checks its place, its items and what
 * a click on them does. The fixture writes an open menu straight into the app state, draws the
 * window, then sweeps the pointer down and hashes known labels to tell which item is hovered. The
 * sweep yields the order of the items and a point to click for each, so a test that clicks by
 * label runs open, frame, items and click in that order. Effects are read back from the app state
 * or the fake backend's log.
 */
#include "ui/views/context_menu.hpp"

#include "path_names.hpp"
#include "view_harness.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvexa::ui {
namespace {

namespace call = testing::call;
using app::PaneSide;
using protocol::EntryKind;

// The sweep in items() can name only the labels listed here, byte for byte, icon and spaces
// included; an item with another text is passed over. The counts are all (1), because the menus
// here are opened for one row.
const std::vector<std::string> ALL_LABELS = {
    "📂  Open Folder", "📝  Preview / Edit", "⬅  Copy to Local (1)", "⬇  Download to Downloads (1)",
    "💾  Download As...", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)", "📌  Paste Here (Ctrl+V)", "✏  Rename (F2)",
    "🔗  Copy Remote Path", "🔗  Copy Local Path", "📦  Compress to .tar.gz...", "📂  Extract Archive Here",
    "ℹ  Properties (Alt+Enter)", "🗑  Move to Trash (Del)", "✕  Delete Permanently", "⬆  Upload File(s)...",
    "⬆📁  Upload Folder...", "📁  New Folder", "📄  New File", "⟳  Refresh (F5)", "ℹ  Folder Properties (Alt+Enter)",
    "➡  Copy to Remote (1)",
};

app::FileEntry entry(std::string path, EntryKind kind) {
  app::FileEntry e;
  e.path = app::RemotePath(path);
  e.name = test_support::last_component(path);
  e.kind = kind;
  return e;
}

// The entry carries only the target's path, nothing about its kind. The cases below expect
// "/var/www" to act as a folder and "/etc/app.conf" as a file.
app::FileEntry link_to(std::string path, std::string target) {
  app::FileEntry e = entry(std::move(path), EntryKind::Symlink);
  e.symlink_target = app::RemotePath(std::move(target));
  return e;
}

// The whole window with the menu open; the menu's items are found where the pointer hovers them.
class MenuFrames {
 public:
  MenuFrames() {
    state_of(app()).remote.dir = app::RemotePath("/srv");
    state_of(app()).local.dir = "/home/u";
  }

  app::OrvexaApp& app() { return h.app(); }
  testing::FakeBackendLog& backend() { return *h.log; }

  // Without a row the menu is that of the pane's empty space. A row is also added to the pane's
  // listing, so the menu's item is one the pane holds. Nothing is drawn here: the caller draws a
  // frame next.
  void open(std::optional<app::FileEntry> row, PaneSide side) {
    auto& s = state_of(app());
    s.overlays.context_menu = app::ContextMenu{row, {100, 100}, side};
    if (row) {
      auto& listing = side == PaneSide::Remote ? s.remote.entries : s.local.entries;
      std::vector<app::FileEntry> more(listing.begin(), listing.end());
      more.push_back(*row);
      listing = std::move(more);
    }
  }

  void frame() { h.frame(); }

  // The menu's items from top to bottom, found by moving the pointer down through the menu.
  std::vector<std::string> items() {
    // ImGui knows a window by name only once it has been drawn, so a frame must come before this
    // call; without one the list comes back empty.
    ImGuiWindow* window = ImGui::FindWindowByName("sorvani_context_menu");
    std::vector<std::string> found;
    if (window == nullptr) return found;
    // Starts at the menu's top, 50 pixels inside its left edge, and steps by two pixels, so an
    // item taller than that is met at least once.
    for (float y = 100; y < 800; y += 2) {
      ImGui::GetIO().MousePos = {150, y};
      frame();
      const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
      for (const auto& label : ALL_LABELS) {
        // ImGui makes an item's id by hashing its label with the window's id as seed, so the same
        // hash recognises it. An item is hovered for several steps and must count once, hence the
        // test against the last label found. The point kept is the first that hit.
        if (hovered == ImHashStr(label.c_str(), 0, window->ID) && (found.empty() || found.back() != label)) {
          found.push_back(label);
          at[label] = {150, y};
        }
      }
    }
    return found;
  }

  void click(app::Vec2 where) { h.click_at(where); }

  testing::ViewHarness h;
  // Filled by items(); looking up a label that the sweep did not meet throws and so fails the
  // test.
  std::map<std::string, app::Vec2> at;
};

TEST(ContextMenu, OpensClearOfTheScreenEdges) {
  // At scale 1 the menu starts at least 230 points from the right edge, 320 from the bottom and 8
  // from the left and top: 1260 - 230 = 1030 and 800 - 320 = 480. A click between these limits is
  // used as it is.
  const std::pair<app::Vec2, app::Vec2> cases[] = {
      {{1200, 700}, {1030, 480}}, {{2, 3}, {8, 8}}, {{500, 400}, {500, 400}}};
  for (const auto& [click, want] : cases) {
    EXPECT_EQ(context_menu_position(click, {1260, 800}, 1.0f), want) << click.x << "," << click.y;
  }
  // On a tiny screen the top-left limit wins.
  EXPECT_EQ(context_menu_position({50, 50}, {100, 100}, 1.0f), (app::Vec2{8, 8}));
  // Limits are in points: at twice the pixels per point they double.
  EXPECT_EQ(context_menu_position({1200, 700}, {1260, 800}, 2.0f), (app::Vec2{800, 160}));
}

TEST(ContextMenu, EachMenuShowsItsItemsInOrder) {
  struct Case {
    const char* name;
    std::optional<app::FileEntry> row;
    PaneSide side;
    bool split;
    bool clipboard;
    std::vector<std::string> want;
  };
  // Each want is the complete menu, top to bottom. With the local pane shown a remote row offers
  // Copy to Local, without it Download to Downloads. Extract appears for "backup.TAR.GZ", so case
  // does not matter in the suffix, but not for the folder "data.tar".
  const Case cases[] = {
      {"server space", std::nullopt, PaneSide::Remote, true, false,
       {"⬆  Upload File(s)...", "⬆📁  Upload Folder...", "📁  New Folder", "📄  New File", "⟳  Refresh (F5)",
        "ℹ  Folder Properties (Alt+Enter)"}},
      {"server space, clipboard set", std::nullopt, PaneSide::Remote, true, true,
       {"📌  Paste Here (Ctrl+V)", "⬆  Upload File(s)...", "⬆📁  Upload Folder...", "📁  New Folder", "📄  New File",
        "⟳  Refresh (F5)", "ℹ  Folder Properties (Alt+Enter)"}},
      {"local space", std::nullopt, PaneSide::Local, true, false,
       {"📁  New Folder", "📄  New File", "⟳  Refresh (F5)", "ℹ  Folder Properties (Alt+Enter)"}},
      {"server archive, split", entry("/srv/backup.TAR.GZ", EntryKind::File), PaneSide::Remote, true, false,
       {"📝  Preview / Edit", "⬅  Copy to Local (1)", "💾  Download As...", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)",
        "✏  Rename (F2)", "🔗  Copy Remote Path", "📦  Compress to .tar.gz...", "📂  Extract Archive Here",
        "ℹ  Properties (Alt+Enter)", "🗑  Move to Trash (Del)", "✕  Delete Permanently"}},
      {"server folder named like an archive, no split", entry("/srv/data.tar", EntryKind::Directory),
       PaneSide::Remote, false, true,
       {"📂  Open Folder", "⬇  Download to Downloads (1)", "💾  Download As...", "📋  Copy (Ctrl+C)",
        "✂  Cut (Ctrl+X)", "📌  Paste Here (Ctrl+V)", "✏  Rename (F2)", "🔗  Copy Remote Path",
        "📦  Compress to .tar.gz...", "ℹ  Properties (Alt+Enter)", "🗑  Move to Trash (Del)",
        "✕  Delete Permanently"}},
      {"server link to a folder: opening it lists it", link_to("/srv/www", "/var/www"), PaneSide::Remote, true, false,
       {"📂  Open Folder", "⬅  Copy to Local (1)", "💾  Download As...", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)",
        "✏  Rename (F2)", "🔗  Copy Remote Path", "📦  Compress to .tar.gz...", "ℹ  Properties (Alt+Enter)",
        "🗑  Move to Trash (Del)", "✕  Delete Permanently"}},
      {"server link to a file: opening it edits it", link_to("/srv/conf", "/etc/app.conf"), PaneSide::Remote, true,
       false,
       {"📝  Preview / Edit", "⬅  Copy to Local (1)", "💾  Download As...", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)",
        "✏  Rename (F2)", "🔗  Copy Remote Path", "📦  Compress to .tar.gz...", "ℹ  Properties (Alt+Enter)",
        "🗑  Move to Trash (Del)", "✕  Delete Permanently"}},
      {"local folder", entry("/home/u/docs", EntryKind::Directory), PaneSide::Local, true, false,
       {"📂  Open Folder", "➡  Copy to Remote (1)", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)", "✏  Rename (F2)",
        "🔗  Copy Local Path", "ℹ  Properties (Alt+Enter)", "✕  Delete Permanently"}},
      {"local file", entry("/home/u/a.txt", EntryKind::File), PaneSide::Local, true, true,
       {"➡  Copy to Remote (1)", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)", "📌  Paste Here (Ctrl+V)", "✏  Rename (F2)",
        "🔗  Copy Local Path", "ℹ  Properties (Alt+Enter)", "✕  Delete Permanently"}},
  };
  for (const auto& c : cases) {
    // A new window for each case: open() adds its row to the listing and a clipboard would stay
    // set, so a shared one would carry them into the next case.
    MenuFrames f;
    state_of(f.app()).view.split_local_pane = c.split;
    // Paste depends on a clipboard being set, not on what it holds: an empty one is enough.
    if (c.clipboard) state_of(f.app()).clipboard = app::Clipboard{};
    f.open(c.row, c.side);
    f.frame();
    EXPECT_EQ(f.items(), c.want) << c.name;
  }
}

TEST(ContextMenu, ItemsCallTheirOperationAndCloseTheMenu) {
  {
    MenuFrames f;
    // Selected as well, so that the check for an empty selection after the click shows a change.
    state_of(f.app()).remote.selection = {app::RemotePath("/srv/a.txt")};
    f.open(entry("/srv/a.txt", EntryKind::File), PaneSide::Remote);
    f.frame();
    f.items();
    f.click(f.at.at("🗑  Move to Trash (Del)"));
    // The move to the trash is sent at once, with no dialog. True in this call stands for the
    // trash; the dialog's permanent delete sends false.
    EXPECT_EQ(f.backend().take(), (testing::BackendCalls{call::DeleteItems{{app::RemotePath("/srv/a.txt")}, true}}));
    EXPECT_TRUE(state_of(f.app()).remote.selection.empty());
    EXPECT_FALSE(state_of(f.app()).overlays.context_menu);
  }
  {
    MenuFrames f;
    f.open(entry("/srv/logs", EntryKind::Directory), PaneSide::Remote);
    f.frame();
    f.items();
    f.click(f.at.at("📦  Compress to .tar.gz..."));
    ASSERT_TRUE(state_of(f.app()).overlays.modal);
    const auto& compress = std::get<app::modal::Compress>(*state_of(f.app()).overlays.modal);
    EXPECT_EQ(compress.archive_name, "logs.tar.gz");
    EXPECT_EQ(compress.paths, std::vector<app::RemotePath>{app::RemotePath("/srv/logs")});
  }
  {
    MenuFrames f;
    f.open(entry("/srv/x.tgz", EntryKind::File), PaneSide::Remote);
    f.frame();
    f.items();
    f.click(f.at.at("📂  Extract Archive Here"));
    EXPECT_EQ(f.backend().take(), (testing::BackendCalls{call::ExtractRemote{app::RemotePath("/srv/x.tgz"), app::RemotePath("/srv")}}));
  }
  {
    MenuFrames f;
    f.open(std::nullopt, PaneSide::Local);
    f.frame();
    f.items();
    f.click(f.at.at("📁  New Folder"));
    ASSERT_TRUE(state_of(f.app()).overlays.modal);
    EXPECT_EQ(std::get<app::modal::NewFolder>(*state_of(f.app()).overlays.modal).side, PaneSide::Local);
  }
}

TEST(ContextMenu, APrimaryClickClosesItOnlyOutsideTheFrame) {
  MenuFrames f;
  f.open(std::nullopt, PaneSide::Remote);
  f.frame();
  f.click({102, 101});  // inside the frame's margin, on no item
  EXPECT_TRUE(state_of(f.app()).overlays.context_menu);
  EXPECT_TRUE(f.backend().take().empty());
  f.click({700, 700});
  EXPECT_FALSE(state_of(f.app()).overlays.context_menu);
}

}  // namespace
}  // namespace orvexa::ui
