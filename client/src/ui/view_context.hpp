#pragma once
// What every view gets besides the state: the window, the brand textures and this frame's
// input. Views keep nothing of their own between frames.

#include "app/input.hpp"
#include "platform/window.hpp"
#include "ui/brand_textures.hpp"

namespace orvexa::ui {

struct ViewContext {
  platform::UiContext& window;
  const BrandTextures& brand;
  const app::FrameInput& input;
};

}  // namespace orvexa::ui
