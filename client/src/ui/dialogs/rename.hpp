#pragma once
// The dialog that renames one item.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_rename_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::Rename& dialog);

}  // namespace orvexa::ui
