#pragma once
// The properties dialog: facts, permissions and checksum of one item.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_properties_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::Properties& dialog, bool& keep_open);

}  // namespace orvexa::ui
