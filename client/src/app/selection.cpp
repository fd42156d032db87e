/*
 * Turns clicks on pane rows into changes of that pane's selection and anchor, and turns the
 * selection back into clipboard items. The selection holds paths, not row indices, so it survives
 * re-sorting, while the anchor is an index into the shown rows. The templates serve both panes,
 * and the side passed must match their path type, or std::get throws.
 */
#include "app/selection.hpp"

#include "app/app.hpp"
#include "text/path_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace orvexa::app {

PanePath pane_path(PaneSide side, const FileEntry& row) {
  if (side == PaneSide::Remote) return row.path;
  return row.path.to_native();
}

std::string display_text(const PanePath& path) {
  if (const auto* remote = std::get_if<RemotePath>(&path)) return text::to_lossy(remote->str());
  return text::path_to_utf8(std::get<std::filesystem::path>(path));
}

ClipboardItem clipboard_item(PaneSide side, const FileEntry& row) {
  return ClipboardItem{pane_path(side, row), row.kind == protocol::EntryKind::Directory};
}

namespace {

// The selection and anchor of one pane, whatever its path type.
template <class Path>
void apply_click(std::set<Path>& selection, std::optional<std::size_t>& anchor, const Path& clicked,
                 std::size_t index, const KeyModifiers& mods, const ShownRows& rows,
                 PaneSide side) {
  if (mods.shift) {
    // Without an anchor there is no range to span, so the clicked row is added and becomes the
    // anchor.
    if (!anchor) {
      selection.insert(clicked);
      anchor = index;
      return;
    }
    if (rows.empty()) return;
    const std::size_t lo = std::min(*anchor, index);
    // The rows may have shrunk since the anchor was set, so the upper end is clamped. Anchor 7 and
    // a click on 2 select rows 2 to 7, but with five rows only 2 to 4. The range adds to the
    // selection, and the anchor stays for the next shift-click.
    const std::size_t hi = std::min(std::max(*anchor, index), rows.size() - 1);
    for (std::size_t i = lo; i <= hi; ++i) selection.insert(std::get<Path>(pane_path(side, rows[i])));
    return;
  }
  if (mods.command || mods.ctrl) {
    // Toggles: erase returns 0 when the path was not selected, and only then is it inserted.
    if (!selection.erase(clicked)) selection.insert(clicked);
  } else {
    selection = {clicked};
  }
  anchor = index;
}

// Walks the rows rather than the set, so items come in shown order and selected paths that are
// filtered out of view are left out.
template <class Path>
std::vector<ClipboardItem> selected_items(const std::set<Path>& selection, PaneSide side,
                                          const ShownRows& rows) {
  std::vector<ClipboardItem> out;
  if (selection.empty()) return out;
  for (const FileEntry& row : rows) {
    ClipboardItem item = clipboard_item(side, row);
    if (selection.contains(std::get<Path>(item.path))) out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

void OrvexaApp::apply_row_interaction(PaneSide side, const RowInteraction& interaction) {
  if (const auto* open = std::get_if<row::Open>(&interaction)) {
    if (side == PaneSide::Remote) {
      open_remote_entry(open->entry);
    } else if (open->entry.kind == protocol::EntryKind::Directory) {
      // Opening a local row that is not a directory does nothing.
      navigate_local(open->entry.path.to_native(), History::Push);
    }
    return;
  }
  const auto& click = std::get<row::Click>(interaction);
  if (side == PaneSide::Remote) {
    RemotePane& pane = s_.remote;
    apply_click(pane.selection, pane.anchor, click.path, click.index, click.modifiers, pane.rows, side);
  } else {
    LocalPane& pane = s_.local;
    apply_click(pane.selection, pane.anchor, click.path.to_native(), click.index, click.modifiers, pane.rows, side);
  }
}

std::vector<ClipboardItem> OrvexaApp::selected_clipboard_items(PaneSide side) const {
  if (side == PaneSide::Remote) return selected_items(s_.remote.selection, side, s_.remote.rows);
  return selected_items(s_.local.selection, side, s_.local.rows);
}

// A non-empty result is returned even if it lacks the row; the row itself is used only when no
// selected row is shown.
std::vector<ClipboardItem> OrvexaApp::context_targets(PaneSide side, const FileEntry& row) const {
  auto targets = selected_clipboard_items(side);
  if (targets.empty()) targets.push_back(clipboard_item(side, row));
  return targets;
}

// A row already selected leaves the whole selection as it is, so an action can cover several rows;
// otherwise the row replaces it. The anchor is not moved.
void OrvexaApp::select_for_action(PaneSide side, const FileEntry& row) {
  if (side == PaneSide::Remote) {
    if (!s_.remote.selection.contains(row.path)) s_.remote.selection = {row.path};
  } else if (const auto local = row.path.to_native(); !s_.local.selection.contains(local)) {
    s_.local.selection = {local};
  }
}

}  // namespace orvexa::app
