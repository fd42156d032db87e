#include "app/drag.hpp"
#include "controller.hpp"
#include "pane_rows.hpp"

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

FrameInput released_at(std::optional<Vec2> pointer) {
  FrameInput in;
  in.pointer = pointer;
  in.released[0] = true;
  return in;
}

const Rect LOCAL_CARD{{0, 0}, {100, 100}};
const Rect REMOTE_CARD{{200, 0}, {300, 100}};

TEST(BeginDrag, DragsTheSelectionOrTheUnselectedRowAlone) {
  const std::vector<FileEntry> rows = {remote_row("/srv", "a"), remote_row("/srv", "b", EntryKind::Directory),
                                       remote_row("/srv", "c")};
  Controller c;
  c.app.active_pane = PaneSide::Local;
  c.app.remote_selection = {"/srv/c", "/srv/a"};
  c.app.remote_anchor = 2;

  c.app.begin_drag(PaneSide::Remote, rows[2], rows);
  ASSERT_TRUE(c.app.drag);
  EXPECT_EQ(c.app.drag->items, (std::vector<ClipboardItem>{{RemotePath("/srv/a"), false}, {RemotePath("/srv/c"), false}}));
  EXPECT_EQ(c.app.active_pane, PaneSide::Remote);

  c.app.begin_drag(PaneSide::Remote, rows[1], rows);
  EXPECT_EQ(c.app.drag->items, (std::vector<ClipboardItem>{{RemotePath("/srv/b"), true}}));
  EXPECT_EQ(c.app.remote_selection, (std::set<RemotePath>{"/srv/b"}));
  EXPECT_EQ(c.app.remote_anchor, 2u);

  // A row that is not among the shown rows gives no items and no drag.
  Controller d;
  d.app.begin_drag(PaneSide::Remote, remote_row("/srv", "gone"), rows);
  EXPECT_FALSE(d.app.drag);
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
  const Case cases[] = {
      {"folder under the pointer", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, folder, Vec2{10, 20}, true},
      {"pointer outside", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, folder, Vec2{9, 15}, false},
      {"no pointer", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, folder, std::nullopt, false},
      {"a link is no folder", PaneSide::Remote, {{RemotePath("/srv/x"), false}}, PaneSide::Remote, link, Vec2{20, 15}, false},
      {"the dragged folder itself", PaneSide::Remote, {{RemotePath("/srv/dir"), true}}, PaneSide::Remote, folder, Vec2{20, 15}, false},
      {"same path on the other pane", PaneSide::Local, {{fs::path("/srv/dir"), true}}, PaneSide::Remote, folder, Vec2{20, 15}, true},
  };
  for (const auto& k : cases) {
    Controller c;
    c.app.drag = DragPayload{k.dragged, k.drag_side};
    c.app.offer_drop_target(k.row_side, k.row, rect, k.pointer);
    EXPECT_EQ(c.app.drop_target.has_value(), k.target) << k.what;
  }

  Controller c;
  c.app.offer_drop_target(PaneSide::Remote, folder, rect, Vec2{20, 15});
  EXPECT_FALSE(c.app.drop_target) << "no drag in progress";
  c.app.drag = DragPayload{{{RemotePath("/srv/dir"), true}}, PaneSide::Remote};
  c.app.offer_sidebar_drop_target("/srv/dir", rect, Vec2{50, 10});
  EXPECT_EQ(c.app.drop_target, DropTarget{RemotePath("/srv/dir")}) << "the sidebar does not exclude";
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
  };
  const Case cases[] = {
      {"server to server folder", {remote_items, PaneSide::Remote}, DropTarget{RemotePath("/srv/into")}, {0, 0},
       {call::RunSimpleOp{Request::Move{{"/srv/a", "/srv/d"}, "/srv/into"}, "Moved on server"}}},
      {"server onto the local card", {remote_items, PaneSide::Remote}, std::nullopt, {50, 50},
       {call::StartDownload{1, "/srv/a", false, "/home/l/a", {}}, call::StartDownload{2, "/srv/d", true, "/home/l/d", {}}}},
      {"local onto the remote card", {local_items, PaneSide::Local}, std::nullopt, {250, 50},
       {call::StartUpload{1, dir / "up.txt", "/srv/open/up.txt", {}}}},
      {"local onto a server folder", {local_items, PaneSide::Local}, DropTarget{RemotePath("/srv/x")}, {0, 0},
       {call::StartUpload{1, dir / "up.txt", "/srv/x/up.txt", {}}}},
      {"server onto its own card", {remote_items, PaneSide::Remote}, std::nullopt, {250, 50}, {}},
      {"over nothing", {remote_items, PaneSide::Remote}, std::nullopt, {150, 500}, {}},
      {"a folder into its own sub-folder", {remote_items, PaneSide::Remote}, DropTarget{RemotePath("/srv/d/deeper")},
       {0, 0}, {}},
      {"a folder into itself from the sidebar", {remote_items, PaneSide::Remote}, DropTarget{RemotePath("/srv/d")},
       {0, 0}, {}},
  };
  for (const auto& k : cases) {
    Controller c;
    c.app.logged_in = true;
    c.app.local_dir = "/home/l";
    c.app.remote_dir = "/srv/open";
    c.app.local_card_rect = LOCAL_CARD;
    c.app.remote_card_rect = REMOTE_CARD;
    c.app.remote_selection = {"/srv/a"};
    c.app.drag = k.drag;
    c.app.drop_target = k.view_target;

    c.app.finish_drag_if_released(FrameInput{});  // no button went up: the drag goes on
    EXPECT_TRUE(c.app.drag) << k.what;
    c.app.finish_drag_if_released(released_at(k.pointer));
    EXPECT_FALSE(c.app.drag) << k.what;
    EXPECT_FALSE(c.app.drop_target) << k.what;
    EXPECT_EQ(c.log->take(), k.calls) << k.what;
    const bool server_move = !k.calls.empty() && std::holds_alternative<call::RunSimpleOp>(k.calls[0]);
    EXPECT_EQ(c.app.remote_selection.empty(), server_move) << k.what;
  }
}

TEST(FinishDrag, LocalToLocalMovesOnDiskAndSaysHowMany) {
  ScratchDir dir;
  write_file(dir / "one", "1");
  write_file(dir / "two", "2");
  fs::create_directories(dir / "into");
  Controller c;
  c.app.local_selection = {dir / "one", dir / "two"};
  c.app.drag = DragPayload{{{dir / "one", false}, {dir / "two", false}}, PaneSide::Local};
  c.app.drop_target = DropTarget{dir / "into"};
  c.app.finish_drag_if_released(released_at(Vec2{1, 1}));
  EXPECT_TRUE(fs::exists(dir / "into" / "one") && fs::exists(dir / "into" / "two"));
  EXPECT_TRUE(c.app.local_selection.empty());
  ASSERT_EQ(c.app.toasts.size(), 1u);
  EXPECT_EQ(c.app.toasts[0].message, "Moved 2 local item(s)");

  // The sources are gone now: the move fails and the selection stays.
  c.app.local_selection = {dir / "one"};
  c.app.drag = DragPayload{{{dir / "one", false}}, PaneSide::Local};
  c.app.drop_target = DropTarget{dir / "into"};
  c.app.finish_drag_if_released(released_at(Vec2{1, 1}));
  ASSERT_EQ(c.app.toasts.size(), 2u);
  EXPECT_EQ(c.app.toasts[1].kind, ToastKind::Error);
  EXPECT_TRUE(c.app.toasts[1].message.starts_with("Local move failed: ")) << c.app.toasts[1].message;
  EXPECT_EQ(c.app.local_selection.size(), 1u);

  // A local folder dropped into its own sub-folder does nothing.
  fs::create_directories(dir / "into" / "sub");
  c.app.drag = DragPayload{{{dir / "into", true}}, PaneSide::Local};
  c.app.drop_target = DropTarget{dir / "into" / "sub"};
  c.app.finish_drag_if_released(released_at(Vec2{1, 1}));
  EXPECT_TRUE(fs::exists(dir / "into" / "sub"));
  EXPECT_EQ(c.app.toasts.size(), 2u);
}

TEST(DropNestsFolder, ComparesWholeComponents) {
  struct Case {
    PanePath dragged;
    bool is_dir;
    PanePath target;
    bool nests;
  };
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
    const DragPayload drag{{{k.dragged, k.is_dir}}, side_of(k.dragged)};
    EXPECT_EQ(drop_nests_folder(drag, DropTarget{k.target}), k.nests);
  }
}

TEST(DesktopDrops, UploadIntoTheOpenRemoteFolderWhereverTheyLand) {
  ScratchDir dir;
  write_file(dir / "x.txt", "x");
  Controller c;
  c.app.logged_in = true;
  c.app.remote_dir = "/srv/open";
  FrameInput in;
  in.pointer = Vec2{50, 50};  // over the local card
  c.app.local_card_rect = LOCAL_CARD;
  c.app.handle_os_dropped_files(in);
  EXPECT_TRUE(c.log->calls.empty());
  in.dropped_paths = {dir / "x.txt"};
  c.app.handle_os_dropped_files(in);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::StartUpload{1, dir / "x.txt", "/srv/open/x.txt", {}}}));
}

}  // namespace
}  // namespace orvexa::app
