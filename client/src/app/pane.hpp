#pragma once
// Which pane a value belongs to, and a path in either pane: the server pane's paths are
// RemotePath, the local pane's are filesystem paths.

#include "remote_path/path.hpp"

#include <cstdint>
#include <filesystem>
#include <variant>

namespace orvexa::app {

enum class PaneSide : std::uint8_t { Local = 0, Remote = 1 };

constexpr PaneSide other_side(PaneSide side) { return side == PaneSide::Local ? PaneSide::Remote : PaneSide::Local; }

// The alternative's index is its PaneSide.
using PanePath = std::variant<std::filesystem::path, remote_path::RemotePath>;

inline PaneSide side_of(const PanePath& path) { return static_cast<PaneSide>(path.index()); }

}  // namespace orvexa::app
