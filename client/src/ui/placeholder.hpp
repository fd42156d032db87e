#pragma once
// A view that is not built yet shows its name, greyed, where it will be drawn.

namespace orvexa::ui {

void placeholder(const char* what);

}  // namespace orvexa::ui
