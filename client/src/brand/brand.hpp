#pragma once
// The brand images, decoded; the window layer turns them into textures.

#include <cstdint>
#include <optional>
#include <vector>

namespace orvexa::brand {

// An RGBA pixel buffer for the title bar.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The application icon for the window, or none when there is no icon image.
std::optional<WindowIcon> load_window_icon();

}  // namespace orvexa::brand
