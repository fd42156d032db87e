/*
 * Follows a drag through the controller, from picking up rows to the work the drop asks for.
 * begin_drag stores a payload in overlays.drag, the offer calls store a folder in
 * overlays.drop_target while a drag is on, and finish_drag_if_released reads both, with the pane
 * cards as the fallback, then clears them. The tests write that state directly to start at the
 * stage they need, and read the result from the backend log, the toasts or the disk. Files dropped
 * from the desktop skip the payload and go straight to an upload.
 */
#include "app/drag.hpp"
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
using testing::Controller;
using testing::local_rows;
using testing::remote_row;
using testing::write_file;
using test_support::ScratchDir;
namespace call = testing::call;

// Input for the frame in which the first button goes up. The pointer is optional because a frame
// may have none.
FrameInput released_at(std::optional<Vec2> pointer) {
  FrameInput in;
  in.pointer = pointer;
  in.released[0] = true;
  return in;
}

// The cards leave a gap from x = 100 to x = 200, so a test can drop on the local card at {50, 50},
// on the remote one at {250, 50}, or on neither.
const Rect LOCAL_CARD{{0, 0}, {100, 100}};
const Rect REMOTE_CARD{{200, 0}, {300, 100}};

TEST(BeginDrag, DragsTheSelectionOrTheUnselectedRowAlone) {
  const std::vector<FileEntry> rows = {remote_row("/srv", "a"), remote_row("/srv", "b", EntryKind::Directory),
                                       remote_row("/srv", "c")};
  Controller c;
  // Starts on the other pane, so the later check shows that beginning a drag makes its own pane
  // active.
  state_of(c.app).view.active_pane = PaneSide::Local;
  state_of(c.app).remote.selection = {"/srv/c", "/srv/a"};
  state_of(c.app).remote.anchor = 2;

  // The rows must be shown first, because the drag's items are taken from them.
  testing::show(c.app, PaneSide::Remote, rows);
  c.app.begin_drag(PaneSide::Remote, rows[2]);
  ASSERT_TRUE(state_of(c.app).overlays.drag);
  // Row c was grabbed, but it belongs to the selection, so a comes along. The flag in an item
  // tells whether it is a folder.
  EXPECT_EQ(state_of(c.app).overlays.drag->items, (std::vector<ClipboardItem>{{RemotePath("/srv/a"), false}, {RemotePath("/srv/c"), false}}));
  EXPECT_EQ(state_of(c.app).view.active_pane, PaneSide::Remote);

  // Row b is outside the selection, so it replaces both the selection and the payload of the drag
  // still in progress. The anchor keeps its 2 although b has index 1.
  c.app.begin_drag(PaneSide::Remote, rows[1]);
  EXPECT_EQ(state_of(c.app).overlays.drag->items, (std::vector<ClipboardItem>{{RemotePath("/srv/b"), true}}));
  EXPECT_EQ(state_of(c.app).remote.selection, (std::set<RemotePath>{"/srv/b"}));
  EXPECT_EQ(state_of(c.app).remote.anchor, 2u);

  // A row that is not among the shown rows gives no items and no drag.
  Controller d;
  testing::show(d.app, PaneSide::Remote, rows);
  d.app.begin_drag(PaneSide::Remote, remote_row("/srv", "gone"));
  EXPECT_FALSE(state_of(d.app).overlays.drag);
}

TEST(DropTargets, OnlyFoldersUnderThePointerThatAreNotDraggedThemselves) {
  const Rect rect{{10, 10}, {50, 20}};
  const FileEntry folder = remote_row("/srv", "dir", EntryKind::Directory);
  const FileEntry link = remote_row("/srv", "link", EntryKind::Symlink);
  struct Case {
    const char* what;
    PaneSide drag_side;
    std::vector<ClipboardItem> dragged;
    PaneSide row_side;
    FileEntry row;
    std::optional<Vec2> pointer;
    bool target;
  };
  // The pointer {10, 20} lies on the rectangle's left edge and counts as inside, while x = 9 is
  // just outside. In the last row the dragged local folder and the remote row are spelled alike
  // but lie on different sides, so the row is still a valid target.
  const Case cases[] = {
      {"folder under the pointer", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, folder, Vec2{10, 20}, true},
      {"pointer outside", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, folder, Vec2{9, 15}, false},
      {"no pointer", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, folder, std::nullopt, false},
      {"a link is no folder", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, link, Vec2{20, 15}, false},
      {"the dragged folder itself", PaneSide::Remote, {{RemotePath("/srv/dir"), true}}, PaneSide::Remote, folder, Vec2{20, 15}, false},
      {"same path on the other pane", PaneSide::Local, {{fs::path("/srv/dir"), true}}, PaneSide::Remote, folder, Vec2{20, 15}, true},
  };
  for (const auto& k : cases) {
    // A new controller per row, since a target left by an earlier row would hide a refusal.
    Controller c;
    state_of(c.app).overlays.drag = DragPayload{k.dragged, k.drag_side};
    c.app.offer_drop_target(k.row_side, k.row, rect, k.pointer);
    EXPECT_EQ(state_of(c.app).overlays.drop_target.has_value(), k.target) << k.what;
  }

  Controller c;
  c.app.offer_drop_target(PaneSide::Remote, folder, rect, Vec2{20, 15});
  EXPECT_FALSE(state_of(c.app).overlays.drop_target) << "no drag in progress";
  state_of(c.app).overlays.drag = DragPayload{{{RemotePath("/srv/dir"), true}}, PaneSide::Remote};
  // The pane's row refuses the dragged folder as its own target, but the sidebar offers it. Such a
  // drop is turned down later, when the drag finishes, as the sidebar row of the next test shows.
  c.app.offer_sidebar_drop_target("/srv/dir", rect, Vec2{50, 10});
  EXPECT_EQ(state_of(c.app).overlays.drop_target, DropTarget{RemotePath("/srv/dir")}) << "the sidebar does not exclude";
}

TEST(FinishDrag, EachPairOfSidesDoesItsOwnOperation) {
  ScratchDir dir;
  write_file(dir / "up.txt", "x");
  const std::vector<ClipboardItem> remote_items = {{RemotePath("/srv/a"), false}, {RemotePath("/srv/d"), true}};
  const std::vector<ClipboardItem> local_items = {{dir / "up.txt", false}};
  struct Case {
    const char* what;
    DragPayload drag;
    std::optional<DropTarget> view_target;
    Vec2 pointer;
    BackendCalls calls;
    bool into_itself = false;  // refused with a word to the user
  };
  // A drop target wins over the cards: {0, 0} is the corner of the local card, yet the first row
  // moves on the server instead of downloading. Without a target the card under the pointer
  // decides, and the item goes into that pane's open folder under its own name, so /srv/a lands at
  // /home/l/a. Downloads are started one per item with rising ids, while a server move sends its
  // items in one call.
  const Case cases[] = {
      {"server to server folder", {remote_items, PaneSide::Remote}, DropTarget{RemotePath("/srv/into")}, {0, 0},
       {call::MoveItems{{"/srv/a", "/srv/d"}, "/srv/into"}}},
      {"server onto the local card", {remote_items, PaneSide::Remote}, std::nullopt, {50, 50},
       {call::StartDownload{1, "/srv/a", false, "/home/l/a", {}}, call::StartDownload{2, "/srv/d", true, "/home/l/d", {}}}},
      {"local onto the remote card", {local_items, PaneSide::Local}, std::nullopt, {250, 50},
       {call::CheckUploadSources{{dir / "up.txt"}, "/srv/open"}, call::StartUpload{1, dir / "up.txt", "/srv/open/up.txt", {}}}},
      {"local onto a server folder", {local_items, PaneSide::Local}, DropTarget{RemotePath("/srv/x")}, {0, 0},
       {call::CheckUploadSources{{dir / "up.txt"}, "/srv/x"}, call::StartUpload{1, dir / "up.txt", "/srv/x/up.txt", {}}}},
      {"server onto its own card", {remote_items, PaneSide::Remote}, std::nullopt, {250, 50}, {}},
      {"over nothing", {remote_items, PaneSide::Remote}, std::nullopt, {150, 500}, {}},
      {"a folder into its own sub-folder", {remote_items, PaneSide::Remote}, DropTarget{RemotePath("/srv/d/deeper")},
       {0, 0}, {}, true},
      {"a folder into itself from the sidebar", {remote_items, PaneSide::Remote}, DropTarget{RemotePath("/srv/d")},
       {0, 0}, {}, true},
  };
  for (const auto& k : cases) {
    Controller c;
    // Lets the fake carry out local work, which the upload rows need for their source check to be
    // answered.
    c.log->run_local_work = true;
    state_of(c.app).sign_in.logged_in = true;
    state_of(c.app).local.dir = "/home/l";
    state_of(c.app).remote.dir = "/srv/open";
    state_of(c.app).local.card_rect = LOCAL_CARD;
    state_of(c.app).remote.card_rect = REMOTE_CARD;
    // Set for all rows, including those that drag local files, so that the check below can tell
    // which drops clear it.
    state_of(c.app).remote.selection = {"/srv/a"};
    state_of(c.app).overlays.drag = k.drag;
    state_of(c.app).overlays.drop_target = k.view_target;

    c.app.finish_drag_if_released(FrameInput{});  // no button went up: the drag goes on
    EXPECT_TRUE(state_of(c.app).overlays.drag) << k.what;
    c.app.finish_drag_if_released(released_at(k.pointer));
    EXPECT_FALSE(state_of(c.app).overlays.drag) << k.what;
    EXPECT_FALSE(state_of(c.app).overlays.drop_target) << k.what;
    // Events are drained before the log is read, because the upload rows expect the start to
    // follow the source check.
    c.app.process_backend_events();
    EXPECT_EQ(c.log->take(), k.calls) << k.what;
    // Of these drops, a move on the server is the one that empties the remote selection;
    // downloads, uploads and refused drops leave it. The emptiness test must come first, as some
    // rows have no calls to index.
    const bool server_move = !k.calls.empty() && std::holds_alternative<call::MoveItems>(k.calls[0]);
    EXPECT_EQ(state_of(c.app).remote.selection.empty(), server_move) << k.what;
    const auto& toasts = state_of(c.app).overlays.toasts;
    EXPECT_EQ(!toasts.empty() && toasts.back().message == "Cannot move a folder into itself", k.into_itself) << k.what;
  }
}

// One controller serves three drops in a row, so the toasts pile up: index 0 is the success, 1 the
// failure, 2 the refusal.
TEST(FinishDrag, LocalToLocalMovesOnDiskAndSaysHowMany) {
  ScratchDir dir;
  write_file(dir / "one", "1");
  write_file(dir / "two", "2");
  fs::create_directories(dir / "into");
  Controller c;
  c.log->run_local_work = true;
  state_of(c.app).local.selection = {dir / "one", dir / "two"};
  state_of(c.app).overlays.drag = DragPayload{{{dir / "one", false}, {dir / "two", false}}, PaneSide::Local};
  state_of(c.app).overlays.drop_target = DropTarget{dir / "into"};
  c.app.finish_drag_if_released(released_at(Vec2{1, 1}));
  // The move's outcome arrives as an event; the toast and the cleared selection are checked after
  // this drain.
  c.app.process_backend_events();
  EXPECT_TRUE(fs::exists(dir / "into" / "one") && fs::exists(dir / "into" / "two"));
  EXPECT_TRUE(state_of(c.app).local.selection.empty());
  ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 1u);
  EXPECT_EQ(state_of(c.app).overlays.toasts[0].message, "Moved 2 local item(s)");

  // The sources are gone now: the move fails and the selection stays.
  state_of(c.app).local.selection = {dir / "one"};
  state_of(c.app).overlays.drag = DragPayload{{{dir / "one", false}}, PaneSide::Local};
  state_of(c.app).overlays.drop_target = DropTarget{dir / "into"};
  c.app.finish_drag_if_released(released_at(Vec2{1, 1}));
  c.app.process_backend_events();
  ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 2u);
  EXPECT_EQ(state_of(c.app).overlays.toasts[1].kind, ToastKind::Error);
  // Just the prefix is compared, because the rest of the message describes the error and may
  // differ between systems.
  EXPECT_TRUE(state_of(c.app).overlays.toasts[1].message.starts_with("Local move failed: ")) << state_of(c.app).overlays.toasts[1].message;
  EXPECT_EQ(state_of(c.app).local.selection.size(), 1u);

  // A local folder dropped into its own sub-folder stays where it is, and the user is told.
  fs::create_directories(dir / "into" / "sub");
  state_of(c.app).overlays.drag = DragPayload{{{dir / "into", true}}, PaneSide::Local};
  state_of(c.app).overlays.drop_target = DropTarget{dir / "into" / "sub"};
  c.app.finish_drag_if_released(released_at(Vec2{1, 1}));
  c.app.process_backend_events();
  EXPECT_TRUE(fs::exists(dir / "into" / "sub"));
  ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 3u);
  EXPECT_EQ(state_of(c.app).overlays.toasts[2].message, "Cannot move a folder into itself");
  EXPECT_EQ(state_of(c.app).overlays.toasts[2].kind, ToastKind::Error);
}

TEST(DropNestsFolder, ComparesWholeComponents) {
  struct Case {
    PanePath dragged;
    bool is_dir;
    PanePath target;
    bool nests;
  };
  // A shared text prefix is not enough: /srv/d2 starts with /srv/d but is a sibling. A dragged
  // file cannot contain anything, and a remote folder never holds a local path, however alike they
  // look. Local paths are compared with dots and a trailing slash evened out, so /home/a/d/ holds
  // /home/a/d/e. Dropping into the parent is no nesting.
  const Case cases[] = {
      {RemotePath("/srv/d"), true, RemotePath("/srv/d"), true},
      {RemotePath("/srv/d"), true, RemotePath("/srv/d/e/f"), true},
      {RemotePath("/srv/d"), true, RemotePath("/srv/d2"), false},
      {RemotePath("/srv/d"), false, RemotePath("/srv/d/e"), false},
      {RemotePath("/srv/d"), true, fs::path("/srv/d/e"), false},
      {fs::path("/home/a/d"), true, fs::path("/home/a/d/./e"), true},
      {fs::path("/home/a/d/"), true, fs::path("/home/a/d/e"), true},
      {fs::path("/home/a/d"), true, fs::path("/home/a/dd"), false},
      {fs::path("/home/a/d"), true, fs::path("/home/a"), false},
  };
  for (const auto& k : cases) {
    // The side is derived from the path's type, which keeps the payload consistent with its item.
    const DragPayload drag{{{k.dragged, k.is_dir}}, side_of(k.dragged)};
    EXPECT_EQ(drop_nests_folder(drag, DropTarget{k.target}), k.nests);
  }
}

TEST(DesktopDrops, UploadIntoTheOpenRemoteFolderWhereverTheyLand) {
  ScratchDir dir;
  write_file(dir / "x.txt", "x");
  Controller c;
  c.log->run_local_work = true;
  state_of(c.app).sign_in.logged_in = true;
  state_of(c.app).remote.dir = "/srv/open";
  FrameInput in;
  in.pointer = Vec2{50, 50};  // over the local card
  state_of(c.app).local.card_rect = LOCAL_CARD;
  // No paths yet, so a frame with a pointer alone must not reach the backend.
  c.app.handle_os_dropped_files(in);
  EXPECT_TRUE(c.log->calls.empty());
  // The pointer is still over the local card, yet the upload goes to /srv/open: where desktop
  // files land makes no difference.
  in.dropped_paths = {dir / "x.txt"};
  c.app.handle_os_dropped_files(in);
  c.app.process_backend_events();
  EXPECT_EQ(c.log->take(), (BackendCalls{call::CheckUploadSources{{dir / "x.txt"}, "/srv/open"},
                                         call::StartUpload{1, dir / "x.txt", "/srv/open/x.txt", {}}}));
}

}  // namespace
}  // namespace orvexa::app
