#include "ui/views/icon_grid.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_icon_grid(app::OrvexaApp&, const ViewContext&, app::PaneSide, const std::vector<protocol::FileEntry>&,
                      RowResults&) {
  placeholder("Icons");
}

}  // namespace orvexa::ui
