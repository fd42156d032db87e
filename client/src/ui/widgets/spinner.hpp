#pragma once
// A busy indicator: an arc turning with the clock, as big as a line of the current font.

#include <imgui.h>

namespace orvexa::ui {

void spinner(ImU32 color);

}  // namespace orvexa::ui
