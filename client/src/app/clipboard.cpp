#include "app/app.hpp"
#include "app/selection.hpp"
#include "local_fs/local_fs.hpp"

#include <fmt/format.h>

namespace orvexa::app {
void OrvexaApp::copy_selection_to_clipboard(PaneSide side, ClipboardOp op, const FrameRows& rows) {
  auto items = side == PaneSide::Remote ? selected_remote_clipboard_items(rows.remote)
                                        : selected_local_clipboard_items(rows.local);
  if (items.empty()) return;
  const bool cut = op == ClipboardOp::Cut;
  push_toast(fmt::format("{} {} {} item(s) — paste into Local or Remote", cut ? "Cut" : "Copied", items.size(),
                         side == PaneSide::Remote ? "remote" : "local"),
             ToastKind::Info);
  clipboard = Clipboard{std::move(items), side, cut};
}

void OrvexaApp::paste_into_pane(PaneSide side) {
  if (!clipboard) return;
  const Clipboard board = *clipboard;
  if (board.side == PaneSide::Remote && side == PaneSide::Remote) {
    auto sources = paths_of<RemotePath>(board.items);
    if (board.cut) {
      clipboard.reset();
      backend->run_simple_op(protocol::Request::Move{std::move(sources), remote_dir}, "Moved on server");
    } else {
      backend->run_simple_op(protocol::Request::Copy{std::move(sources), remote_dir}, "Copied on server");
    }
    return;
  }
  if (board.side == PaneSide::Remote) {
    copy_remote_items_to_local(board.items, local_dir);
    return;
  }
  auto sources = paths_of<std::filesystem::path>(board.items);
  if (side == PaneSide::Remote) {
    copy_local_paths_to_remote(sources, remote_dir);
    return;
  }
  if (board.cut) clipboard.reset();
  auto done = board.cut ? local_fs::move_local_items(sources, local_dir) : local_fs::copy_local_items(sources, local_dir);
  if (!done) {
    push_toast(fmt::format("Local paste failed: {:#}", done.error()), ToastKind::Error);
    return;
  }
  push_toast(fmt::format("Local operation done ({} item(s))", *done), ToastKind::Info);
  refresh_local_dir();
}

}  // namespace orvexa::app
