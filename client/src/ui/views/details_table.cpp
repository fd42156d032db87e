#include "ui/views/details_table.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_details_table(app::OrvexaApp&, const ViewContext&, app::PaneSide, const std::vector<protocol::FileEntry>&) {
  placeholder("Details");
}

}  // namespace orvexa::ui
