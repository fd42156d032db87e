#pragma once
// The properties dialog: facts, permissions and checksum of one item.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvexa::ui {


void render_properties_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::Properties& dialog);

}  // namespace orvexa::ui
