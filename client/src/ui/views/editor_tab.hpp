#pragma once
// The editor tabs of remote text files.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_editor_tab(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
