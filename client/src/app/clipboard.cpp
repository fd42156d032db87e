/*
 * Copy and cut store a snapshot of the pane's selected items, with their side, on a single
 * clipboard, and paste picks the operation from the source and target sides. Within one side a cut
 * becomes a move and empties the clipboard, while a copy can be pasted again. Between the sides
 * the items go to the transfer helpers and the clipboard is left in place.
 */
#include "app/app.hpp"
#include "app/selection.hpp"

#include <fmt/format.h>

namespace orvexa::app {

void OrvexaApp::copy_selection_to_clipboard(PaneSide side, ClipboardOp op) {
  auto items = selected_clipboard_items(side);
  if (items.empty()) return;
  const bool cut = op == ClipboardOp::Cut;
  // Comes before the move into the clipboard, because the text needs `items.size()`.
  push_toast(fmt::format("{} {} {} item(s) — paste into Local or Remote", cut ? "Cut" : "Copied", items.size(),
                         side == PaneSide::Remote ? "remote" : "local"),
             ToastKind::Info);
  s_.clipboard = Clipboard{std::move(items), side, cut};
}

void OrvexaApp::paste_into_pane(PaneSide side) {
  if (!s_.clipboard) return;
  // A copy, because the move branches reset `s_.clipboard` while the items are still needed.
  const Clipboard board = *s_.clipboard;
  if (board.side == PaneSide::Remote && side == PaneSide::Remote) {
    auto sources = paths_of<RemotePath>(board.items);
    if (board.cut) {
      s_.clipboard.reset();
      backend_->move_items(std::move(sources), s_.remote.dir);
    } else {
      backend_->copy(std::move(sources), s_.remote.dir);
    }
    return;
  }
  if (board.side == PaneSide::Remote) {
    copy_remote_items_to_local(board.items, s_.local.dir);
    return;
  }
  auto sources = paths_of<std::filesystem::path>(board.items);
  if (side == PaneSide::Remote) {
    copy_local_paths_to_remote(sources, s_.remote.dir);
    return;
  }
  if (board.cut) {
    s_.clipboard.reset();
    start_local_op(LocalOpPurpose::ClipboardPaste, net::local_op::Move{std::move(sources), s_.local.dir});
  } else {
    start_local_op(LocalOpPurpose::ClipboardPaste, net::local_op::Copy{std::move(sources), s_.local.dir});
  }
}

}  // namespace orvexa::app
