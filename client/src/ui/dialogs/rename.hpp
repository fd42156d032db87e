#pragma once
// The dialog that renames one item.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_rename_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::Rename& dialog, bool& keep_open);

}  // namespace orvexa::ui
