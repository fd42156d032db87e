#pragma once
// Pane-side helpers shared by selection, clipboard and drag: a row's path in its pane's own
// path type, and whether it is selected.

#include "app/pane.hpp"
#include "app/types.hpp"

#include <vector>

namespace orvexa::app {

// A row's path: the remote path itself, or the local row's native path.
PanePath pane_path(PaneSide side, const FileEntry& row);

// The text of a path as a toast shows it.
std::string display_text(const PanePath& path);

// The clipboard item of a row; a symbolic link is never a folder here.
ClipboardItem clipboard_item(PaneSide side, const FileEntry& row);

// The paths of the items that belong to the pane of `Path`, in order.
template <class Path>
std::vector<Path> paths_of(const std::vector<ClipboardItem>& items) {
  std::vector<Path> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (const auto* p = std::get_if<Path>(&item.path)) out.push_back(*p);
  }
  return out;
}

}  // namespace orvexa::app
