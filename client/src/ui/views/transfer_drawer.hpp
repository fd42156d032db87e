#pragma once
// The bottom panel: the transfer drawer (while open) above the status row.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <cstddef>
#include <string>

namespace orvexa::ui {

void render_bottom_panel(app::OrvexaApp& app, const ViewContext& ctx, std::size_t active_transfers);

// The text inside a transfer's progress bar, and the share of it that is filled.
std::string transfer_bar_text(const app::TransferItem& item);
float transfer_fraction(const app::TransferItem& item);

}  // namespace orvexa::ui
