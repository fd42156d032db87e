#pragma once
// The controller's points and rectangles to and from the toolkit's vectors.

#include "app/geometry.hpp"

#include <imgui.h>

namespace orvexa::ui {

inline ImVec2 to_imvec(app::Vec2 v) { return {v.x, v.y}; }
inline app::Vec2 to_vec2(ImVec2 v) { return {v.x, v.y}; }

}  // namespace orvexa::ui
