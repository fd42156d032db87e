#include "ui/views/transfer_drawer.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_bottom_panel(app::OrvexaApp&, const ViewContext&, std::size_t) { placeholder("Transfers and status"); }

}  // namespace orvexa::ui
