#include "app/drag.hpp"

#include "remote_path/remote_path.hpp"

#include <fmt/format.h>

namespace orvexa::app {
namespace {

// The folder's last component, or the whole path when it has none ("/").
std::string folder_label(const DropTarget& target) {
  if (const auto* remote = std::get_if<RemotePath>(&target.folder)) {
    return remote_path::remote_file_name(*remote).value_or(remote->str());
  }
  const auto& native = std::get<std::filesystem::path>(target.folder);
  auto name = native.filename();
  if (name.empty()) name = native.parent_path().filename();
  auto u8 = (name.empty() ? native : name).u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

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
  if (!drag_crosses_panes(drag, target)) return fmt::format("Move {} item(s) → {}", n, folder);
  if (target->side() == PaneSide::Remote) return fmt::format("⬆ Upload {} item(s) → {}", n, folder);
  return fmt::format("⬇ Download {} item(s) → {}", n, folder);
}

}  // namespace orvexa::app
