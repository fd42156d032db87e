#pragma once
// The roots the local pane offers as one-click buttons.

#include <filesystem>
#include <string>
#include <vector>

namespace orvexa::platform {

struct DriveRoot {
  std::string label;  // "C:" on Windows, "/" elsewhere
  std::filesystem::path root;
};

// On Windows the roots of the drives A: to Z: that exist and are ready, in letter order;
// elsewhere the one file system root.
std::vector<DriveRoot> drive_roots();

// The folder to fall back on when the user's home is unknown: "C:\" on Windows, "/" elsewhere.
std::filesystem::path system_root();

}  // namespace orvexa::platform
