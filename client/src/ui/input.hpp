#pragma once
// This frame's input, read from the window and the toolkit into the controller's record.

#include "app/input.hpp"
#include "platform/window.hpp"

namespace orvexa::ui {

// Call between the toolkit's NewFrame and the first widget.
app::FrameInput read_frame_input(const platform::UiContext& window);

}  // namespace orvexa::ui
