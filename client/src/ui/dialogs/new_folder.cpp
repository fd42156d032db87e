#include "ui/dialogs/new_folder.hpp"

#include "ui/dialogs/create_item.hpp"

namespace orvexa::ui {

void render_new_folder_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::NewFolder& dialog) {
  dialogs::render_create_item(app, ctx, dialogs::NewItem::Folder, dialog.name, dialog.side);
}

}  // namespace orvexa::ui
