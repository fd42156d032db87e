// Keyboard shortcuts, read from the frame's input. Still to be built.

#include "app/app.hpp"

namespace orvexa::app {

PaneSide OrvexaApp::target_pane() const { return split_local_pane ? active_pane : PaneSide::Remote; }

void OrvexaApp::handle_shortcuts(const FrameInput&, const FrameRows&) {}

}  // namespace orvexa::app
