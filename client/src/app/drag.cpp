/*
 * Carries a drag inside the window from its start on a row to the drop. begin_drag stores the
 * dragged items, the views then offer folders under the pointer, and current_drop_target falls
 * back to the other pane's card when none was offered. On release the target is settled first, the
 * drag state is cleared, and the pair of sides picks a move, an upload or a download. Offers
 * therefore have to be made before finish_drag_if_released runs in the frame. Files dropped from
 * the system skip all this and are uploaded.
 */
#include "app/drag.hpp"

#include "app/app.hpp"
#include "app/selection.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvexa::app {
namespace {

// The folder's last component, or the whole path when it has none ("/").
std::string folder_label(const DropTarget& target) {
  if (const auto* remote = std::get_if<RemotePath>(&target.folder)) {
    return remote_path::remote_file_name(*remote).value_or(remote->str());
  }
  const auto& native = std::get<std::filesystem::path>(target.folder);
  auto name = native.filename();
  // A path with a trailing separator has an empty filename: for "/home/docs/" the parent is
  // "/home/docs", which gives "docs". A root has no name either way and is shown whole.
  if (name.empty()) name = native.parent_path().filename();
  return text::path_to_utf8(name.empty() ? native : name);
}

// Whether `inner` is `outer` or lies below it, component by component.
bool local_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Works on the text of the paths alone: "." and ".." are folded, but the disk is not read and
  // symbolic links are not followed.
  const auto a = inner.lexically_normal(), b = outer.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) return true;  // a trailing separator
    // Whole components are compared, so "/a/bc" does not count as lying in "/a/b", which a plain
    // prefix test would accept.
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

bool within(const PanePath& inner, const PanePath& outer) {
  // The index tells remote from local; a path on one side is never inside a folder on the other.
  if (inner.index() != outer.index()) return false;
  if (const auto* remote = std::get_if<RemotePath>(&inner)) {
    return remote_path::remote_starts_with(*remote, std::get<RemotePath>(outer));
  }
  return local_within(std::get<std::filesystem::path>(inner), std::get<std::filesystem::path>(outer));
}

}  // namespace

bool drop_nests_folder(const DragPayload& drag, const DropTarget& target) {
  // Only folders are tested, since a file cannot contain the target. Dropping a folder on itself
  // counts as nesting too, because `within` accepts equal paths.
  return std::any_of(drag.items.begin(), drag.items.end(),
                     [&](const ClipboardItem& item) { return item.is_dir && within(target.folder, item.path); });
}

std::optional<DropTarget> resolve_drop_target(const DragPayload& drag, const std::optional<DropTarget>& from_views,
                                              std::optional<Vec2> pointer, const std::optional<Rect>& local_card,
                                              const std::optional<Rect>& remote_card,
                                              const std::filesystem::path& local_dir, const RemotePath& remote_dir) {
  if (from_views) return from_views;
  if (!pointer) return std::nullopt;
  if (drag.side == PaneSide::Remote && local_card && local_card->contains(*pointer)) return DropTarget{local_dir};
  if (drag.side == PaneSide::Local && remote_card && remote_card->contains(*pointer)) return DropTarget{remote_dir};
  return std::nullopt;
}

bool drag_crosses_panes(const DragPayload& drag, const std::optional<DropTarget>& target) {
  return target && target->side() != drag.side;
}

std::string drag_label_text(const DragPayload& drag, const std::optional<DropTarget>& target) {
  const auto n = drag.items.size();
  if (!target) return fmt::format("Dragging {} item(s)...", n);
  const auto folder = folder_label(*target);
  // The word follows the sides as in finish_drag_if_released: the same side is a move, otherwise
  // the target's side tells an upload from a download.
  if (!drag_crosses_panes(drag, target)) return fmt::format("Move {} item(s) → {}", n, folder);
  if (target->side() == PaneSide::Remote) return fmt::format("⬆ Upload {} item(s) → {}", n, folder);
  return fmt::format("⬇ Download {} item(s) → {}", n, folder);
}

// ---- The window's drag ----

void OrvexaApp::begin_drag(PaneSide side, const FileEntry& row) {
  s_.view.active_pane = side;
  // The selection is settled first because the payload is read back from it, so a drag can carry
  // several items.
  select_for_action(side, row);
  auto items = selected_clipboard_items(side);
  if (items.empty()) return;
  s_.overlays.drag = DragPayload{std::move(items), side};
}

std::optional<DropTarget> OrvexaApp::current_drop_target(const FrameInput& input) const {
  const Overlays& o = s_.overlays;
  if (!o.drag) return std::nullopt;
  return resolve_drop_target(*o.drag, o.drop_target, input.pointer, s_.local.card_rect, s_.remote.card_rect,
                             s_.local.dir, s_.remote.dir);
}

void OrvexaApp::offer_drop_target(PaneSide side, const FileEntry& row, const Rect& rect, std::optional<Vec2> pointer) {
  const auto& drag = s_.overlays.drag;
  if (!drag || !pointer || row.kind != protocol::EntryKind::Directory || !rect.contains(*pointer)) return;
  const ClipboardItem item = clipboard_item(side, row);
  // A dragged row is not offered as its own target. Folders deeper inside a dragged one are not
  // caught here; drop_nests_folder refuses those on release.
  if (drag->side == side && std::find(drag->items.begin(), drag->items.end(), item) != drag->items.end()) return;
  s_.overlays.drop_target = DropTarget{item.path};
}

void OrvexaApp::offer_sidebar_drop_target(const RemotePath& folder, const Rect& label, std::optional<Vec2> pointer) {
  if (s_.overlays.drag && pointer && label.contains(*pointer)) s_.overlays.drop_target = DropTarget{folder};
}

void OrvexaApp::finish_drag_if_released(const FrameInput& input) {
  if (!s_.overlays.drag || !input.any_button_released()) return;
  // Has to be read before the resets below, because it depends on both the drag and the offered
  // folder.
  const auto target = current_drop_target(input);
  const DragPayload payload = std::move(*s_.overlays.drag);
  s_.overlays.drag.reset();
  // Cleared before any early return, so a release ends the drag even with no target or a refused
  // one.
  s_.overlays.drop_target.reset();
  if (!target) return;
  if (drop_nests_folder(payload, *target)) {
    // The label promised a move: say why none happens.
    push_toast("Cannot move a folder into itself", ToastKind::Error);
    return;
  }

  const bool from_remote = payload.side == PaneSide::Remote;
  if (const auto* folder = std::get_if<RemotePath>(&target->folder)) {
    if (from_remote) {
      backend_->move_items(paths_of<RemotePath>(payload.items), *folder);
      // The moved items leave their folder, so the selection would name paths that are going away.
      s_.remote.selection.clear();
    } else {
      copy_local_paths_to_remote(paths_of<std::filesystem::path>(payload.items), *folder);
    }
    return;
  }
  const auto& folder = std::get<std::filesystem::path>(target->folder);
  if (from_remote) {
    copy_remote_items_to_local(payload.items, folder);
    return;
  }
  start_local_op(LocalOpPurpose::DragMove, net::local_op::Move{paths_of<std::filesystem::path>(payload.items), folder});
}

void OrvexaApp::handle_os_dropped_files(const FrameInput& input) {
  // These always go to the remote pane's open folder, wherever the pointer is.
  if (!input.dropped_paths.empty()) copy_local_paths_to_remote(input.dropped_paths, s_.remote.dir);
}

}  // namespace orvexa::app
