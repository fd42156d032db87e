#include "brand/brand.hpp"

namespace orvexa::brand {

// The artwork is not in the program yet: no image decodes, so every view shows its text
// fallback and the title bar has no icon.
BrandTextures BrandTextures::load(ImGuiContext&) { return {}; }

std::optional<WindowIcon> load_window_icon() { return std::nullopt; }

}  // namespace orvexa::brand
