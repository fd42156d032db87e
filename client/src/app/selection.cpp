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
    if (!anchor) {
      selection.insert(clicked);
      anchor = index;
      return;
    }
    if (rows.empty()) return;
    const std::size_t lo = std::min(*anchor, index);
    const std::size_t hi = std::min(std::max(*anchor, index), rows.size() - 1);
    for (std::size_t i = lo; i <= hi; ++i) selection.insert(std::get<Path>(pane_path(side, rows[i])));
    return;
  }
  if (mods.command || mods.ctrl) {
    if (!selection.erase(clicked)) selection.insert(clicked);
  } else {
    selection = {clicked};
  }
  anchor = index;
}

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

void OrvexaApp::apply_row_interaction(PaneSide side, const RowInteraction& interaction,
                                      const ShownRows& rows) {
  if (const auto* open = std::get_if<row::Open>(&interaction)) {
    if (side == PaneSide::Remote) {
      open_remote_entry(open->entry);
    } else if (open->entry.kind == protocol::EntryKind::Directory) {
      navigate_local(open->entry.path.to_native(), History::Push);
    }
    return;
  }
  const auto& click = std::get<row::Click>(interaction);
  if (side == PaneSide::Remote) {
    apply_click(remote_selection, remote_anchor, click.path, click.index, click.modifiers, rows, side);
  } else {
    apply_click(local_selection, local_anchor, click.path.to_native(), click.index, click.modifiers, rows, side);
  }
}

std::vector<ClipboardItem> OrvexaApp::selected_local_clipboard_items(const ShownRows& rows) const {
  return selected_items(local_selection, PaneSide::Local, rows);
}

std::vector<ClipboardItem> OrvexaApp::selected_remote_clipboard_items(const ShownRows& rows) const {
  return selected_items(remote_selection, PaneSide::Remote, rows);
}

}  // namespace orvexa::app
