#pragma once
// The brand images as textures of the toolkit.

#include <imgui.h>

#include <optional>

namespace orvexa::ui {

// Each none when its image did not decode, or when the toolkit draws with no renderer (as in
// headless frames); the views then draw their text fallback. Owns its textures.
struct BrandTextures {
  std::optional<ImTextureID> app_icon;
  std::optional<ImTextureID> logo_dark;
  std::optional<ImTextureID> logo_light;
  std::optional<ImTextureID> primary_mark;

  static BrandTextures load(ImGuiContext& ctx);

  BrandTextures() = default;
  BrandTextures(BrandTextures&& other) noexcept;
  BrandTextures& operator=(BrandTextures&& other) noexcept;
  ~BrandTextures();

 private:
  void release();
};

}  // namespace orvexa::ui
