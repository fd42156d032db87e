#pragma once
// The question asked before unsaved editor text is dropped.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_discard_edits_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::DiscardEdits& dialog,
                                 bool& keep_open);

}  // namespace orvexa::ui
