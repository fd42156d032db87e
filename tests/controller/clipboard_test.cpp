/*
 * Follows files between the two panes: clicks build a selection, copying turns it into a
 * clipboard, and pasting turns that into a local operation, a server call or queued transfers. The
 * tests set up state, call the app, and compare the logged calls, the toasts and the state left
 * behind. Uploads and local operations take two steps: disk work goes to the log, which carries it
 * out when run_local_work is set, and process_backend_events then applies the answer. Transfers
 * also need logged_in, or they end in error toasts.
 */
#include "controller.hpp"
#include "pane_rows.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

namespace orvexa::app {
namespace {

namespace fs = std::filesystem;
using protocol::EntryKind;
using protocol::Request;
using testing::BackendCalls;
using testing::FrameRows;
using testing::show;
using testing::Controller;
using testing::local_rows;
using testing::remote_row;
using testing::write_file;
using test_support::ScratchDir;
namespace call = testing::call;

// Error toasts get the prefix "E: ", so one comparison of strings checks order, kind and text
// together.
std::vector<std::string> toast_texts(const OrvexaApp& app) {
  std::vector<std::string> out;
  for (const auto& t : state_of(app).overlays.toasts) out.push_back((t.kind == ToastKind::Error ? "E: " : "") + t.message);
  return out;
}

// For clipboards filled from the local pane: std::get throws if an item holds a server path.
std::vector<fs::path> board_paths(const Clipboard& board) {
  std::vector<fs::path> out;
  for (const auto& item : board.items) out.push_back(std::get<fs::path>(item.path));
  return out;
}

// Builds /srv/r0, /srv/r1 and so on, so the number in a name is also the row's index.
std::vector<FileEntry> remote_rows(int n) {
  std::vector<FileEntry> rows;
  for (int i = 0; i < n; ++i) rows.push_back(remote_row("/srv", "r" + std::to_string(i)));
  return rows;
}

TEST(RowClicks, PlainCtrlAndShiftClicksBuildTheSelectionAndAnchor) {
  const auto rows = remote_rows(8);
  const KeyModifiers plain{}, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true};
  struct Step {
    std::size_t index;
    KeyModifiers mods;
    std::set<int> selected;
    std::optional<std::size_t> anchor;
  };
  // The steps share one controller, so each builds on the selection and anchor the step before
  // left. The third click ranges from anchor 2 back to 0 and adds rows 0 to 2 to the 2 to 5
  // already selected.
  const Step steps[] = {
      {2, plain, {2}, 2},
      {5, shift, {2, 3, 4, 5}, 2},
      {0, shift, {0, 1, 2, 3, 4, 5}, 2},  // the range is added, the anchor stays
      {3, ctrl, {0, 1, 2, 4, 5}, 3},      // a selected row is removed and becomes the anchor
      {7, ctrl, {0, 1, 2, 4, 5, 7}, 7},
      {6, alt, {6}, 6},                   // alt is ignored: a plain click
      {4, KeyModifiers{.ctrl = true, .shift = true}, {4, 5, 6}, 6},  // shift wins over ctrl
  };
  Controller c;
  for (const auto& s : steps) {
    // A click's index counts in the rows shown last, so the rows are handed over before each
    // click.
    show(c.app, PaneSide::Remote, rows);
  c.app.apply_row_interaction(PaneSide::Remote, row::Click{rows[s.index].path, s.index, s.mods});
    std::set<RemotePath> want;
    for (int i : s.selected) want.insert(rows[std::size_t(i)].path);
    EXPECT_EQ(state_of(c.app).remote.selection, want) << "click " << s.index;
    EXPECT_EQ(state_of(c.app).remote.anchor, s.anchor) << "click " << s.index;
  }
  // Clicks in the remote pane must not leak into the local selection.
  EXPECT_TRUE(state_of(c.app).local.selection.empty());

  // Without an anchor a shift-click selects the row alone and anchors there.
  Controller d;
  show(d.app, PaneSide::Remote, rows);
  d.app.apply_row_interaction(PaneSide::Remote, row::Click{rows[4].path, 4, shift});
  EXPECT_EQ(state_of(d.app).remote.selection, (std::set<RemotePath>{rows[4].path}));
  EXPECT_EQ(state_of(d.app).remote.anchor, 4u);

  // An anchor left past the end of shorter rows is capped at the last row.
  state_of(d.app).remote.anchor = 20;
  const std::vector<FileEntry> few(rows.begin(), rows.begin() + 3);
  show(d.app, PaneSide::Remote, few);
  // With three rows the anchor 20 becomes 2, so the range to the clicked row covers rows 1 and 2.
  // Row 4 was selected before and stays so, although it is no longer shown.
  d.app.apply_row_interaction(PaneSide::Remote, row::Click{few[1].path, 1, shift});
  EXPECT_EQ(state_of(d.app).remote.selection, (std::set<RemotePath>{rows[1].path, rows[2].path, rows[4].path}));
}

TEST(RowClicks, TheLocalPaneSelectsNativePathsAndADoubleClickChangesNoSelection) {
  ScratchDir dir;
  write_file(dir / "a.txt", "a");
  write_file(dir / "b.txt", "b");
  const auto rows = local_rows(dir.path());
  // Stops the test here if a row is missing, as the clicks below index both.
  ASSERT_EQ(rows.size(), 2u);
  Controller c;
  show(c.app, PaneSide::Local, rows);
  c.app.apply_row_interaction(PaneSide::Local, row::Click{rows[0].path, 0, {}});
  show(c.app, PaneSide::Local, rows);
  c.app.apply_row_interaction(PaneSide::Local, row::Click{rows[1].path, 1, {.shift = true}});
  EXPECT_EQ(state_of(c.app).local.selection, (std::set<fs::path>{dir / "a.txt", dir / "b.txt"}));
  EXPECT_EQ(state_of(c.app).local.anchor, 0u);

  show(c.app, PaneSide::Local, rows);
  // Opening a row that is part of the selection must leave both selected rows in place.
  c.app.apply_row_interaction(PaneSide::Local, row::Open{rows[0]});
  // The remote pane has no rows at all here, and opening an entry it does not show must still
  // select nothing.
  show(c.app, PaneSide::Remote, ShownRows{});
  c.app.apply_row_interaction(PaneSide::Remote, row::Open{remote_row("/srv", "x")});
  EXPECT_EQ(state_of(c.app).local.selection.size(), 2u);
  EXPECT_TRUE(state_of(c.app).remote.selection.empty());
}

TEST(Clipboard, CopiesOnlyShownSelectedRowsInRowOrder) {
  Controller c;
  auto rows = remote_rows(4);
  rows[1].kind = EntryKind::Directory;
  // The selection is a set of paths and may name entries that are not on screen. Such a path is
  // left out of the clipboard and of the count in the toast, which says 2 and not 3.
  state_of(c.app).remote.selection = {rows[3].path, rows[1].path, "/srv/hidden-by-filter"};
  show(c.app, FrameRows{{}, rows});

  c.app.copy_selection_to_clipboard(PaneSide::Remote, ClipboardOp::Cut);
  ASSERT_TRUE(state_of(c.app).clipboard);
  // Items follow the order of the rows, not that of the selection, and each carries whether it is
  // a directory.
  EXPECT_EQ(state_of(c.app).clipboard->items,
            (std::vector<ClipboardItem>{{rows[1].path, true}, {rows[3].path, false}}));
  EXPECT_EQ(state_of(c.app).clipboard->side, PaneSide::Remote);
  EXPECT_TRUE(state_of(c.app).clipboard->cut);
  EXPECT_EQ(toast_texts(c.app), (std::vector<std::string>{"Cut 2 remote item(s) — paste into Local or Remote"}));

  // Nothing selected among the shown rows: the clipboard stays and nothing is said.
  state_of(c.app).local.selection = {"/elsewhere"};
  // The local pane was shown without rows, so its selected path matches none. An empty result must
  // not replace what was copied before.
  c.app.copy_selection_to_clipboard(PaneSide::Local, ClipboardOp::Copy);
  EXPECT_EQ(state_of(c.app).clipboard->side, PaneSide::Remote);
  EXPECT_EQ(state_of(c.app).overlays.toasts.size(), 1u);
}

TEST(Paste, EachPairOfPanesDoesItsOwnOperation) {
  ScratchDir dir;
  write_file(dir / "local" / "up.txt", "12345");
  fs::create_directories(dir / "local" / "folder");
  const fs::path up = dir / "local" / "up.txt", folder = dir / "local" / "folder";

  const Clipboard remote_items{{{RemotePath("/srv/a"), false}, {RemotePath("/srv/d"), true}}, PaneSide::Remote, false};
  const Clipboard local_items{{{up, false}, {folder, true}}, PaneSide::Local, false};
  // Takes its argument by value, so the shared clipboards above stay copies and can serve several
  // cases.
  auto cut = [](Clipboard c) {
    c.cut = true;
    return c;
  };
  struct Case {
    const char* what;
    Clipboard board;
    PaneSide into;
    BackendCalls calls;
    bool kept;
  };
  const fs::path local_dir = dir / "dest";
  // Within the server a cut becomes a move and empties the clipboard, as its paths are about to
  // change. Between server and computer a cut runs as an ordinary transfer and the clipboard is
  // kept.
  const Case cases[] = {
      {"server cut to server", cut(remote_items), PaneSide::Remote,
       {call::MoveItems{{"/srv/a", "/srv/d"}, "/shown"}}, false},
      {"server copy to server", remote_items, PaneSide::Remote,
       {call::Copy{{"/srv/a", "/srv/d"}, "/shown"}}, true},
      {"server cut to local", cut(remote_items), PaneSide::Local,
       {call::StartDownload{1, "/srv/a", false, local_dir / "a", {}},
        call::StartDownload{2, "/srv/d", true, local_dir / "d", {}}},
       true},
      {"local cut to server", cut(local_items), PaneSide::Remote,
       {call::CheckUploadSources{{up, folder}, "/shown"}, call::StartUpload{1, up, "/shown/up.txt", {}},
        call::StartUpload{2, folder, "/shown/folder", {}}},
       true},
  };
  for (const auto& k : cases) {
    // A fresh controller for each case makes the transfer ids start at 1 again.
    Controller c;
    c.log->run_local_work = true;
    state_of(c.app).sign_in.logged_in = true;
    state_of(c.app).remote.dir = "/shown";
    state_of(c.app).local.dir = local_dir;
    state_of(c.app).clipboard = k.board;
    c.app.paste_into_pane(k.into);
    // An upload paste has so far asked just for a check of the sources. Its answer is handled
    // here, and that is what starts the uploads; without this step the last case would log one
    // call instead of three.
    c.app.process_backend_events();
    EXPECT_EQ(c.log->take(), k.calls) << k.what;
    EXPECT_EQ(state_of(c.app).clipboard.has_value(), k.kept) << k.what;
  }

  // Pasting twice after a copy on the server sends two copies.
  Controller c;
  state_of(c.app).remote.dir = "/shown";
  state_of(c.app).clipboard = remote_items;
  c.app.paste_into_pane(PaneSide::Remote);
  c.app.paste_into_pane(PaneSide::Remote);
  EXPECT_EQ(c.log->take().size(), 2u);
  state_of(c.app).clipboard.reset();
  // With the clipboard empty a paste is a quiet no-op and reaches no backend.
  c.app.paste_into_pane(PaneSide::Remote);
  EXPECT_TRUE(c.log->calls.empty());
}

TEST(Paste, LocalToLocalCopiesOrMovesIntoTheOpenFolder) {
  ScratchDir dir;
  write_file(dir / "src" / "one.txt", "1");
  write_file(dir / "src" / "two.txt", "2");
  fs::create_directories(dir / "dst");
  const Clipboard board{{{dir / "src" / "one.txt", false}, {dir / "src" / "two.txt", false}}, PaneSide::Local, false};

  Controller c;
  c.log->run_local_work = true;
  state_of(c.app).local.dir = dir / "dst";
  state_of(c.app).clipboard = board;
  c.app.paste_into_pane(PaneSide::Local);
  c.app.process_backend_events();
  // A copy leaves the sources and the clipboard in place, which the cut below relies on.
  EXPECT_TRUE(fs::exists(dir / "dst" / "one.txt") && fs::exists(dir / "src" / "one.txt"));
  EXPECT_TRUE(state_of(c.app).clipboard);
  // After the operation the open folder is listed again, so that the pane shows the new files.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::RunLocalOp{net::local_op::Copy{board_paths(board), dir / "dst"}},
                                         call::ListLocalDir{dir / "dst", false}}));

  fs::create_directories(dir / "dst2");
  state_of(c.app).local.dir = dir / "dst2";
  // Turns the kept clipboard into a cut, so the same two files are now moved out of src.
  state_of(c.app).clipboard->cut = true;
  c.app.paste_into_pane(PaneSide::Local);
  c.app.process_backend_events();
  EXPECT_TRUE(fs::exists(dir / "dst2" / "two.txt"));
  EXPECT_FALSE(fs::exists(dir / "src" / "two.txt"));
  EXPECT_FALSE(state_of(c.app).clipboard);

  // The cut's sources are gone now: the clipboard was emptied before the move, which fails.
  state_of(c.app).clipboard = board;
  state_of(c.app).clipboard->cut = true;
  c.app.paste_into_pane(PaneSide::Local);
  c.app.process_backend_events();
  EXPECT_FALSE(state_of(c.app).clipboard);
  const auto texts = toast_texts(c.app);
  // One toast for each of the three pastes, oldest first. The failure is compared by its prefix
  // because the rest of its text describes the cause.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Local operation done (2 item(s))");
  EXPECT_EQ(texts[1], "Local operation done (2 item(s))");
  EXPECT_TRUE(texts[2].starts_with("E: Local paste failed: ")) << texts[2];
}

TEST(TransferQueue, UploadsGetConsecutiveIdsLabelsAndTotals) {
  ScratchDir dir;
  write_file(dir / "file.bin", std::string(1234, 'x'));
  fs::create_directories(dir / "tree" / "sub");
  Controller c;
  c.log->run_local_work = true;
  state_of(c.app).sign_in.logged_in = true;
  // A file, a folder with a trailing slash, a path that does not exist and the root: the first two
  // can be uploaded, the last two must be refused.
  const std::vector<fs::path> paths{dir / "file.bin", dir / "tree/", dir / "missing", "/"};
  c.app.copy_local_paths_to_remote(paths, "/up");
  // The disk is asked first, off the window thread.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::CheckUploadSources{paths, "/up"}}));
  c.app.process_backend_events();

  // Checked before indexing. The refused paths log no call and use up no id, so the two uploads
  // get 1 and 2, and next_id ends at 3.
  ASSERT_EQ(c.log->calls.size(), 2u);
  // The control handed to the task is the one the queue's buttons use.
  c.app.toggle_transfer_pause(1);
  EXPECT_TRUE(std::get<call::StartUpload>(c.log->calls[0]).control.is_paused());
  // These calls match ones with a new control although the first has been paused, so the
  // comparison does not cover the control. That is why the pause is read separately above.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::StartUpload{1, dir / "file.bin", "/up/file.bin", {}},
                                         call::StartUpload{2, dir / "tree/", "/up/tree", {}}}));
  ASSERT_EQ(state_of(c.app).transfers.items.size(), 2u);
  const TransferItem& file = state_of(c.app).transfers.items.at(1);
  EXPECT_EQ(file.label, "file.bin");
  EXPECT_EQ(file.total, 1234u);
  EXPECT_FALSE(file.is_download);
  EXPECT_EQ(file.state.kind(), net::TransferState::Kind::Running);
  // A folder's label ends in a slash, and its total is 0 at the start because its size has not
  // been counted. The remote target above has no such slash.
  EXPECT_EQ(state_of(c.app).transfers.items.at(2).label, "tree/");
  EXPECT_EQ(state_of(c.app).transfers.items.at(2).total, 0u);
  EXPECT_EQ(state_of(c.app).transfers.next_id, 3u);
  EXPECT_TRUE(state_of(c.app).transfers.drawer_open);
  // The refusals come first, then a summary that counts the paths asked for, 4, and not the 2 that
  // started.
  EXPECT_EQ(toast_texts(c.app), (std::vector<std::string>{
                                    "E: Local path not found: " + (dir / "missing").string(),
                                    "E: Refusing to upload a whole drive: /",
                                    "Uploading 4 item(s) → /up",
                                }));
}

TEST(TransferQueue, APastedPathEndingInADotOrTwoUploadsUnderTheNameOfWhatItNames) {
  ScratchDir dir;
  fs::create_directories(dir / "base" / "x");
  // Taken from the current folder, so the test has a real root on each platform, drive letter
  // included.
  const fs::path root = fs::current_path().root_path();
  struct Case {
    fs::path pasted;
    std::optional<RemotePath> target;  // none: refused as a whole drive
  };
  // The last component alone is no use as a name here: it is "..", "." or empty. The path has to
  // be resolved first, so base/x/.. uploads as base, and tmp/.. under the root counts as the root
  // itself.
  const Case cases[] = {
      {dir / "base" / "x" / "..", RemotePath("/up/base")},
      {dir / "base" / "x" / ".", RemotePath("/up/x")},
      {dir / "base" / "x" / "", RemotePath("/up/x")},
      {root / "..", std::nullopt},
      {root / "tmp" / "..", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pasted.string());
    Controller c;
    c.log->run_local_work = true;
    state_of(c.app).sign_in.logged_in = true;
    c.app.copy_local_paths_to_remote({k.pasted}, "/up");
    c.app.process_backend_events();
    const auto calls = c.log->take();
    if (!k.target) {
      // The one call is the check of the sources, which is made before the refusal.
      EXPECT_EQ(calls.size(), 1u) << "nothing is uploaded";
      EXPECT_TRUE(toast_texts(c.app).front().starts_with("E: Refusing to upload a whole drive: "));
      continue;
    }
    // The check comes first and the upload second, hence index 1 below.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::get<call::StartUpload>(calls[1]).remote_path, *k.target);
  }
}

TEST(TransferQueue, DownloadsTakeServerNamesOnlyWhenPlain) {
  Controller c;
  state_of(c.app).sign_in.logged_in = true;
  // The root has no name and falls back to "download", a trailing slash is dropped, and ".." is
  // refused because it would lead out of the target folder.
  const std::vector<ClipboardItem> items = {
      {RemotePath("/srv/report.pdf"), false}, {RemotePath("/"), true}, {RemotePath("/srv/.."), true},
      {RemotePath("/srv/photos/"), true}};
  c.app.copy_remote_items_to_local(items, "/home/ana/dl");

  // The refused item takes no id, so photos gets 3. Unlike uploads, downloads start at once, with
  // no events to process first.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::StartDownload{1, "/srv/report.pdf", false, "/home/ana/dl/report.pdf", {}},
                                         call::StartDownload{2, "/", true, "/home/ana/dl/download", {}},
                                         call::StartDownload{3, "/srv/photos/", true, "/home/ana/dl/photos", {}}}));
  EXPECT_EQ(state_of(c.app).transfers.items.at(2).label, "download/");
  EXPECT_EQ(state_of(c.app).transfers.items.at(3).label, "photos/");
  EXPECT_TRUE(state_of(c.app).transfers.items.at(1).is_download);
  const auto texts = toast_texts(c.app);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with("E: ") && texts[0].find("..") != std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "Downloading 4 item(s) → /home/ana/dl");
}

TEST(TransferQueue, SignedOutEachItemSaysSoAndTheSummaryStillShows) {
  ScratchDir dir;
  write_file(dir / "f", "x");
  Controller c;
  c.log->run_local_work = true;
  // The same path twice is not merged: it is checked, counted and reported twice.
  c.app.copy_local_paths_to_remote({dir / "f", dir / "f"}, "/up");
  c.app.process_backend_events();
  c.app.copy_remote_items_to_local({{RemotePath("/a"), false}}, "/dl");
  // Empty lists stay silent: they add no call and no summary toast to those expected below.
  c.app.copy_local_paths_to_remote({}, "/up");
  c.app.copy_remote_items_to_local({}, "/dl");
  c.app.process_backend_events();
  // The check of the upload sources is sent even when signed out. The missing sign-in is reported
  // once the answer is processed, item by item.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::CheckUploadSources{{dir / "f", dir / "f"}, "/up"}}));
  EXPECT_TRUE(state_of(c.app).transfers.items.empty());
  EXPECT_EQ(toast_texts(c.app), (std::vector<std::string>{"E: Not connected to server", "E: Not connected to server",
                                                          "Uploading 2 item(s) → /up", "E: Not connected to server",
                                                          "Downloading 1 item(s) → /dl"}));
}

TEST(TransferQueue, PickersStartWhereDownloadsGo) {
  Controller c;
  state_of(c.app).local.dir = "/home/ana/work";
  FileEntry folder = remote_row("/srv", "photos", EntryKind::Directory);
  c.app.prompt_download_as_dialog(folder);
  c.app.prompt_upload_files_dialog();
  c.app.prompt_upload_folder_dialog();
  // The download picker receives the server path, the suggested name, the folder flag and the open
  // local folder to start in. The upload pickers carry no arguments.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::PickDownloadDestination{"/srv/photos", "photos", true, "/home/ana/work"},
                                         call::PickUploadFiles{}, call::PickUploadFolder{}}));
  EXPECT_EQ(c.app.default_download_target_dir(), "/home/ana/work");
}

}  // namespace
}  // namespace orvexa::app
