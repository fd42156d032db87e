#include "ui/dialogs/new_folder.hpp"

#include "ui/dialogs/create_item.hpp"

namespace orvexa::ui {

void render_new_folder_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::NewFolder& dialog, bool& keep_open) {
  dialogs::render_create_item(app, ctx, dialogs::NewItem::Folder, dialog.name, dialog.side, keep_open);
}

}  // namespace orvexa::ui
