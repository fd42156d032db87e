#pragma once
// The body the create-folder and create-file dialogs share.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <string>

namespace orvexa::ui::dialogs {

enum class NewItem { Folder, File };

void render_create_item(app::OrvexaApp& app, const ViewContext& ctx, NewItem item, const std::string& name,
                        app::PaneSide side);

}  // namespace orvexa::ui::dialogs
