#pragma once
// Where an internal drag would drop, and the label that follows the pointer.

#include "app/types.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvexa::app {

// The drop target of a drag: the folder a view reported under the pointer in this frame, else
// the other pane's open folder when the pointer is over that pane's card, else none. A drag
// over its own pane's card (outside a folder row) has no target.
std::optional<DropTarget> resolve_drop_target(const DragPayload& drag, const std::optional<DropTarget>& from_views,
                                              std::optional<Vec2> pointer, const std::optional<Rect>& local_card,
                                              const std::optional<Rect>& remote_card,
                                              const std::filesystem::path& local_dir, const RemotePath& remote_dir);

// Whether dropping on `target` would put a dragged folder into itself or one of its own
// folders; such a drop does nothing.
bool drop_nests_folder(const DragPayload& drag, const DropTarget& target);

// The text of the drag label.
std::string drag_label_text(const DragPayload& drag, const std::optional<DropTarget>& target);

// Whether the label shows the success colour: the target is on the other side.
bool drag_crosses_panes(const DragPayload& drag, const std::optional<DropTarget>& target);

}  // namespace orvexa::app
