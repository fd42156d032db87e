#include "brand/brand.hpp"

namespace orvexa::brand {

// The artwork is not in the program yet: the title bar has no icon.
std::optional<WindowIcon> load_window_icon() { return std::nullopt; }

}  // namespace orvexa::brand
