#pragma once
// The remote folder tree of the sidebar.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_folder_tree(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
