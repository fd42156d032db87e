#pragma once
// The brand images as textures of the toolkit.

#include <imgui.h>

#include <optional>

namespace orvexa::ui {

// Each none when its image did not decode; the views then draw their text fallback.
struct BrandTextures {
  std::optional<ImTextureID> app_icon;
  std::optional<ImTextureID> logo_dark;
  std::optional<ImTextureID> logo_light;
  std::optional<ImTextureID> primary_mark;

  static BrandTextures load(ImGuiContext& ctx);
};

}  // namespace orvexa::ui
