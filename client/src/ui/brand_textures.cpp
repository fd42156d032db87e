#include "ui/brand_textures.hpp"

namespace orvexa::ui {

// The artwork is not in the program yet: no image decodes, so every view shows its text
// fallback.
BrandTextures BrandTextures::load(ImGuiContext&) { return {}; }

}  // namespace orvexa::ui
