#pragma once
// What follows the pointer during an internal drag, and the overlay while desktop items are
// dragged over the window.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <optional>

namespace orvexa::ui {

void paint_drag_label(app::OrvexaApp& app, const ViewContext& ctx, const std::optional<app::DropTarget>& target);
void paint_desktop_drop_overlay(app::OrvexaApp& app, const ViewContext& ctx);

}  // namespace orvexa::ui
