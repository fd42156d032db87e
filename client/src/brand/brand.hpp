#pragma once
// The brand images: textures for the views and the window icon.

#include <imgui.h>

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

// The four brand images as textures; each none when its image did not decode, and the views
// then draw their text fallback.
struct BrandTextures {
  std::optional<ImTextureID> app_icon;
  std::optional<ImTextureID> logo_dark;
  std::optional<ImTextureID> logo_light;
  std::optional<ImTextureID> primary_mark;

  static BrandTextures load(ImGuiContext& ctx);
};

// The application icon for the window, or none when there is no icon image.
std::optional<WindowIcon> load_window_icon();

}  // namespace orvexa::brand
