// The signed-in main window in the real window: a folder of 100,000 entries, single pane and
// split, dark and light, checked at sample points against the palette. With
// ORVEXA_SCREENSHOT_DIR set, each case also saves its frame there as a PNG.

#include "real_window.hpp"
#include "theme/theme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orvexa {
namespace {

using theme::ThemeMode;

// Every tenth entry, starting with the first, is a folder: 100,000 entries hold 10,000 folders and
// 90,000 files, and 40 hold 4 and 36.
std::vector<protocol::FileEntry> big_folder(std::size_t n) {
  std::vector<protocol::FileEntry> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    protocol::FileEntry e;
    const bool folder = i % 10 == 0;
    e.name = (folder ? "folder-" : "file-") + std::to_string(i) + (folder ? "" : ".txt");
    // Built from the name, so the name has to be set first. The index keeps each path unique,
    // which matters because the selection refers to rows by path.
    e.path = "/srv/data/" + e.name;
    e.kind = folder ? protocol::EntryKind::Directory : protocol::EntryKind::File;
    e.size = i * 37;
    e.permissions = folder ? 0755 : 0644;
    // Size and time both rise with the index: entry 3 has 111 bytes and the time 1'700'000'003.
    e.modified_unix = 1'700'000'000 + static_cast<std::int64_t>(i);
    e.mime_hint = folder ? "inode/directory" : "text/plain";
    rows.push_back(std::move(e));
  }
  return rows;
}

// The name serves twice: as written in the screenshot's file name, and without its hyphens in the
// test's name.
struct Case {
  ThemeMode theme;
  bool split;
  const char* name;
};

class MainWindow : public FakeBackendWindow<::testing::TestWithParam<Case>> {
 protected:
  theme::ThemeMode theme_mode() const override { return GetParam().theme; }
};

TEST_P(MainWindow, DrawsAHugeFolderInThePaletteColours) {
  const Case c = GetParam();
  auto& state = signed_in();
  state_of(state).session.server_version = "0.1.0";
  state_of(state).remote.entries = big_folder(100'000);
  // Forty rows are enough here, as only the remote pane has to prove that it copes with a huge
  // folder.
  state_of(state).local.entries = big_folder(40);
  state_of(state).view.split_local_pane = c.split;
  state_of(state).view.active_pane = app::PaneSide::Remote;
  state_of(state).remote.selection = {"/srv/data/folder-0"};  // the first row in every order
  state_of(state).bookmarks = {{"data", "/srv/data", true}, {"/", "/", false}};
  // Each folder expanded here also gets its children below, so the tree can show /srv/data without
  // asking for a listing.
  state_of(state).tree.expanded = {"/", "/srv"};
  const auto folder = [](const char* path, const char* name) {
    protocol::FileEntry e;
    e.path = path;
    e.name = name;
    e.kind = protocol::EntryKind::Directory;
    return e;
  };
  state_of(state).tree.children["/"] = {folder("/home", "home"), folder("/srv", "srv")};
  state_of(state).tree.children["/srv"] = {folder("/srv/data", "data")};
  state_of(state).session.disk_space = protocol::DiskSpaceInfo{1'000'000'000, 400'000'000, 300'000'000};
  // The drawer open over two transfers, one under way and one failed.
  state_of(state).transfers.drawer_open = true;
  app::TransferItem running;
  running.label = "backup.tar";
  running.state = net::TransferState::running();
  // 3 of 8 million bytes makes a fraction of 0.375, so the frame shows a bar that is only partly
  // filled.
  running.done = 3'000'000;
  running.total = 8'000'000;
  running.rate = 1'200'000;
  running.is_download = true;
  app::TransferItem failed;
  failed.label = "notes/";
  failed.state = net::TransferState::failed("permission denied");
  // Both items are moved into the list, so the local variables must not be read afterwards.
  state_of(state).transfers.items.emplace(1, std::move(failed));
  state_of(state).transfers.items.emplace(2, std::move(running));
  state_of(state).clipboard = app::Clipboard{{{app::PanePath(app::RemotePath("/srv/data/file-3.txt")), false}},
                                   app::PaneSide::Remote, false};
  window->show();
  frames(4);

  const auto p = theme::palette(c.theme);
  // Drawing a pane records its card's rectangle, and every sample point but one coordinate of the
  // sidebar's is derived from it, so the test cannot go on without it.
  ASSERT_TRUE(state_of(state).remote.card_rect.has_value());
  // The local card may have a rectangle only in split view, which shows that the single-pane
  // layout does not draw it.
  EXPECT_EQ(state_of(state).local.card_rect.has_value(), c.split);
  const app::Rect card = *state_of(state).remote.card_rect;
  const int mid_y = static_cast<int>((card.min.y + card.max.y) / 2);

  expect_colour(read_pixel(*window, 6, static_cast<int>(card.max.y) - 20), p.panel, "sidebar");
  // Three to the left of the card lies the gap around it, where the background shows.
  expect_colour(read_pixel(*window, static_cast<int>(card.min.x) - 3, mid_y), p.bg, "central panel");
  expect_colour(read_pixel(*window, static_cast<int>((card.min.x + card.max.x) / 2), static_cast<int>(card.max.y) - 3),
                p.card, "card");
  // Sampled on the edge itself, where the stroke runs. It has the accent colour because the remote
  // pane was made the active one above.
  expect_colour(read_pixel(*window, static_cast<int>(card.min.x), mid_y), p.accent, "active card stroke");
  // The numbers have no leading zeros, so no other folder's name starts with folder-0.
  const auto* selected = log.containing("  folder-0");
  ASSERT_NE(selected, nullptr) << "the selected row was not drawn";
  EXPECT_TRUE(selected->selected);
  // Taken just inside the top right corner of the row, away from the name at its left, so that the
  // background is read rather than text.
  expect_colour(read_pixel(*window, static_cast<int>(selected->rect.max.x) - 2, static_cast<int>(selected->rect.min.y) + 2),
                p.selection_bg, "selected row");
  // Only the visible rows were built.
  std::size_t names = 0;
  // Each match adds one. The local folder has only 36 files, while a remote list built in full
  // would add 90,000, so the limit of 100 separates the two clearly.
  for (const auto& item : log.items) names += item.label.find("  file-") != std::string::npos;
  EXPECT_LT(names, 100u);

  // getenv returns null when the variable is not set, and the picture is skipped. The dark split
  // case is saved as main-window-dark-split.png.
  if (const char* dir = std::getenv("ORVEXA_SCREENSHOT_DIR")) {
    save_png(*window, std::filesystem::path(dir) / (std::string("main-window-") + c.name + ".png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, MainWindow,
                         ::testing::Values(Case{ThemeMode::Dark, false, "dark-single"},
                                           Case{ThemeMode::Dark, true, "dark-split"},
                                           Case{ThemeMode::Light, false, "light-single"},
                                           Case{ThemeMode::Light, true, "light-split"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "dark-single" becomes "darksingle". The names must stay
                           // distinct once the hyphens are gone.
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace orvexa

