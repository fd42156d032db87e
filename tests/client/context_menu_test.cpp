/*
 * Draws the context menu through a fake ImGui front end and checks its position, its items and
 * what a click on them does. MenuFrames holds the app state, the input and the fake backend's log;
 * a test opens a menu with open, draws it with frame, locates the items with items and presses one
 * with click. The outcome is then read from the log, the modal or the menu state in the app. The
 * order matters: items needs a drawn menu, and click by label needs the positions that items
 * stored.
 */
#include "ui/views/context_menu.hpp"

#include "app/app.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"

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

// items() recognises a menu entry by hashing these strings, so each must match the drawn label
// exactly, icon and double space included. An entry whose label is not listed here does not show
// up in the result.
const std::vector<std::string> ALL_LABELS = {
    "📂  Open Folder", "📝  Preview / Edit", "⬅  Copy to Local (1)", "⬇  Download to Downloads (1)",
    "💾  Download As...", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)", "📌  Paste Here (Ctrl+V)", "✏  Rename (F2)",
    "🔗  Copy Remote Path", "🔗  Copy Local Path", "📦  Compress to .tar.gz...", "📂  Extract Archive Here",
    "ℹ  Properties (Alt+Enter)", "🗑  Move to Trash (Del)", "✕  Delete Permanently", "⬆  Upload File(s)...",
    "⬆📁  Upload Folder...", "📁  New Folder", "📄  New File", "⟳  Refresh (F5)", "ℹ  Folder Properties (Alt+Enter)",
    "➡  Copy to Remote (1)",
};

// The name is what follows the last slash: "/srv/backup.TAR.GZ" gives "backup.TAR.GZ". Without a
// slash, rfind returns npos, npos + 1 wraps to 0 and the whole path becomes the name.
app::FileEntry entry(std::string path, EntryKind kind) {
  app::FileEntry e;
  e.path = app::RemotePath(path);
  e.name = path.substr(path.rfind('/') + 1);
  e.kind = kind;
  return e;
}

// Serves as its own frame handler: frame() hands this object to the fake UI, whose frame calls
// update, and update draws just the menu.
class MenuFrames : public platform::FrameHandler {
 public:
  MenuFrames() : app(std::make_unique<testing::FakeBackend>(log)) {
    app.logged_in = true;
    app.remote_dir = app::RemotePath("/srv");
    app.local_dir = "/home/u";
  }

  void update(platform::UiContext& window) override { render_context_menu(app, ViewContext{window, brand, input}, rows); }

  // Opens the menu at (100, 100), the height where the scan in items() starts. A menu opened on a
  // row also needs that row in its pane's list, so the list is copied, extended and assigned back
  // as a whole; a menu on empty space leaves the lists alone.
  void open(std::optional<app::FileEntry> row, PaneSide side) {
    app.context_menu = app::ContextMenu{std::move(row), {100, 100}, side};
    if (app.context_menu->entry) {
      auto& shown = side == PaneSide::Remote ? rows.remote : rows.local;
      std::vector<app::FileEntry> more(shown.begin(), shown.end());
      more.push_back(*app.context_menu->entry);
      shown = std::move(more);
    }
  }

  // Input is cleared after the frame, so a press set by click() lasts for exactly one frame.
  void frame() {
    ui.frame(*this);
    input = {};
  }

  // The menu's items from top to bottom, found by moving the pointer down through the menu.
  std::vector<std::string> items() {
    // The window exists only once the menu has been drawn, so call frame() first; without it the
    // result is empty.
    ImGuiWindow* window = ImGui::FindWindowByName("sorvani_context_menu");
    std::vector<std::string> found;
    if (window == nullptr) return found;
    // Steps of 2 pixels visit an item several times, so a label equal to the last one found is not
    // added again.
    for (float y = 100; y < 800; y += 2) {
      ImGui::GetIO().MousePos = {150, y};
      frame();
      const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
      for (const auto& label : ALL_LABELS) {
        // ImGui derives an item's ID from its label with the window's ID as the seed, and the same
        // hash is computed here. It matches only items drawn straight in the window, not under a
        // pushed ID.
        if (hovered == ImHashStr(label.c_str(), 0, window->ID) && (found.empty() || found.back() != label)) {
          found.push_back(label);
          // Remembers the first point where the item was hit, which tests later pass to click().
          at[label] = {150, y};
        }
      }
    }
    return found;
  }

  // Takes three frames: one to let the item become hovered, one with the button down and one with
  // it up again, since an ImGui button normally fires on release. The press is given twice,
  // through ImGui's io and through the app's own FrameInput, so code reading either of them sees
  // it.
  void click(ImVec2 where) {
    auto& io = ImGui::GetIO();
    io.MousePos = where;
    frame();
    io.MouseDown[0] = true;
    input.pressed[0] = true;
    input.pointer = app::Vec2{where.x, where.y};
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  // Must stay declared before app: members are initialised in declaration order, and the
  // constructor passes log to the FakeBackend inside app.
  std::shared_ptr<testing::FakeBackendLog> log = std::make_shared<testing::FakeBackendLog>();
  app::OrvexaApp app;
  testing::FakeUi ui;
  BrandTextures brand;
  app::FrameInput input;
  app::FrameRows rows;
  std::map<std::string, ImVec2> at;
};

// The wanted values keep 230 by 320 points free right of and below the menu's corner: 1260 - 230 =
// 1030 and 800 - 320 = 480. At scale 2 this becomes 1260 - 460 = 800 and 800 - 640 = 160. The
// top-left minimum is 8.
TEST(ContextMenu, OpensClearOfTheScreenEdges) {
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

// The rows pin down what each item depends on. Paste needs a clipboard, a split pane turns the
// download into a copy to the local side, and extraction is offered for "backup.TAR.GZ" whatever
// its letter case, but not for a folder called "data.tar".
TEST(ContextMenu, EachMenuShowsItsItemsInOrder) {
  struct Case {
    const char* name;
    std::optional<app::FileEntry> row;
    PaneSide side;
    bool split;
    bool clipboard;
    std::vector<std::string> want;
  };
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
      {"local folder", entry("/home/u/docs", EntryKind::Directory), PaneSide::Local, true, false,
       {"📂  Open Folder", "➡  Copy to Remote (1)", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)", "✏  Rename (F2)",
        "🔗  Copy Local Path", "ℹ  Properties (Alt+Enter)", "✕  Delete Permanently"}},
      {"local file", entry("/home/u/a.txt", EntryKind::File), PaneSide::Local, true, true,
       {"➡  Copy to Remote (1)", "📋  Copy (Ctrl+C)", "✂  Cut (Ctrl+X)", "📌  Paste Here (Ctrl+V)", "✏  Rename (F2)",
        "🔗  Copy Local Path", "ℹ  Properties (Alt+Enter)", "✕  Delete Permanently"}},
  };
  for (const auto& c : cases) {
    // A fresh MenuFrames per row keeps lists, clipboard and item positions of one case out of the
    // next.
    MenuFrames f;
    f.app.split_local_pane = c.split;
    // An empty Clipboard is enough, as the paste item depends on one being set.
    if (c.clipboard) f.app.clipboard = app::Clipboard{};
    f.open(c.row, c.side);
    f.frame();
    EXPECT_EQ(f.items(), c.want) << c.name;
  }
}

TEST(ContextMenu, ItemsCallTheirOperationAndCloseTheMenu) {
  {
    MenuFrames f;
    // The trashed file is also selected, so the test can see that the selection is emptied along
    // with the delete.
    f.app.remote_selection = {app::RemotePath("/srv/a.txt")};
    f.open(entry("/srv/a.txt", EntryKind::File), PaneSide::Remote);
    f.frame();
    f.items();
    f.click(f.at.at("🗑  Move to Trash (Del)"));
    EXPECT_EQ(f.log->take(),
              (testing::BackendCalls{call::RunSimpleOp{
                  protocol::Request::Delete{{app::RemotePath("/srv/a.txt")}, true}, "Moved to Trash"}}));
    EXPECT_TRUE(f.app.remote_selection.empty());
    EXPECT_FALSE(f.app.context_menu);
  }
  {
    MenuFrames f;
    f.open(entry("/srv/logs", EntryKind::Directory), PaneSide::Remote);
    f.frame();
    f.items();
    f.click(f.at.at("📦  Compress to .tar.gz..."));
    ASSERT_TRUE(f.app.modal);
    const auto& compress = std::get<app::modal::Compress>(*f.app.modal);
    // The suggested archive name is the folder's name plus ".tar.gz", and compressing opens a
    // modal first.
    EXPECT_EQ(compress.archive_name, "logs.tar.gz");
    EXPECT_EQ(compress.paths, std::vector<app::RemotePath>{app::RemotePath("/srv/logs")});
  }
  {
    MenuFrames f;
    f.open(entry("/srv/x.tgz", EntryKind::File), PaneSide::Remote);
    f.frame();
    f.items();
    f.click(f.at.at("📂  Extract Archive Here"));
    EXPECT_EQ(f.log->take(), (testing::BackendCalls{call::ExtractRemote{app::RemotePath("/srv/x.tgz"), app::RemotePath("/srv")}}));
  }
  {
    MenuFrames f;
    f.open(std::nullopt, PaneSide::Local);
    f.frame();
    f.items();
    f.click(f.at.at("📁  New Folder"));
    ASSERT_TRUE(f.app.modal);
    // The modal has to carry the side the menu was opened on, or the folder would be made in the
    // wrong pane.
    EXPECT_EQ(std::get<app::modal::NewFolder>(*f.app.modal).side, PaneSide::Local);
  }
}

TEST(ContextMenu, APrimaryClickClosesItOnlyOutsideTheFrame) {
  MenuFrames f;
  f.open(std::nullopt, PaneSide::Remote);
  f.frame();
  // The menu's corner is at (100, 100), so this point lies 2 pixels right of it and 1 below.
  f.click({102, 101});  // inside the frame's margin, on no item
  EXPECT_TRUE(f.app.context_menu);
  EXPECT_TRUE(f.log->take().empty());
  f.click({700, 700});
  EXPECT_FALSE(f.app.context_menu);
}

}  // namespace
}  // namespace orvexa::ui
