#pragma once
// The status row at the foot of the window: item counts, free space on the server, the
// clipboard, the transfer drawer's toggle and the maker's link.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <cstddef>
#include <string>

namespace orvexa::ui {

void render_status_row(app::OrvexaApp& app, std::size_t active_transfers);

// "⇅ Transfers", with the active count, else the number of listed transfers, when not zero.
std::string transfers_toggle_text(std::size_t active, std::size_t listed);

}  // namespace orvexa::ui
