#pragma once
// The properties dialog: facts, permissions and checksum of one item.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvexa::ui {

// The octal field's text as a mode: optional "+", then base-8 digits within 32 bits; white
// space around it is ignored. None for anything else.
std::optional<std::uint32_t> parse_octal_mode(std::string_view text);

void render_properties_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::Properties& dialog, bool& keep_open);

}  // namespace orvexa::ui
