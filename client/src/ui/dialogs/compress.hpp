#pragma once
// The dialog that names an archive of remote items.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_compress_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::Compress& dialog);

}  // namespace orvexa::ui
