#include "ui/dialogs/new_file.hpp"

#include "ui/dialogs/create_item.hpp"

namespace orvexa::ui {

void render_new_file_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::NewFile& dialog) {
  dialogs::render_create_item(app, ctx, dialogs::NewItem::File, dialog.name, dialog.side);
}

}  // namespace orvexa::ui
