#pragma once
// The question asked before unsaved editor text is dropped.

#include "app/app.hpp"
#include "ui/view_context.hpp"

namespace orvexa::ui {

void render_discard_edits_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::DiscardEdits& dialog);

}  // namespace orvexa::ui
