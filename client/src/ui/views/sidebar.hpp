#pragma once
// The sidebar: brand header, connection card, bookmarks and mounts, and the folder tree.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_sidebar(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
