#pragma once
// A busy indicator: an arc turning with the clock, as big as a line of the current font.

#include "theme/palette.hpp"

namespace orvexa::ui {

void spinner(theme::Color color);

}  // namespace orvexa::ui
