#include "ui/views/folder_tree.hpp"

#include "ui/placeholder.hpp"

// Not built yet: a placeholder where it will be drawn.

namespace orvexa::ui {

void render_folder_tree(app::OrvexaApp&, const ViewContext&) { placeholder("Folders"); }

}  // namespace orvexa::ui
