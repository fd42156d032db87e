#pragma once
// What the file-operation dialogs share: the confirm row, the typed-name rules and the
// keyboard focus of their name field.

#include "app/pane.hpp"
#include "theme/palette.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::ui::dialogs {

// The confirm button (white text on `fill`) and "Cancel", which only closes the dialog.
// True when the confirm button was clicked.
bool confirm_row(const char* confirm, theme::Color fill, bool& keep_open);

// A typed name as it is used: trimmed of white space at both ends.
std::string used_name(std::string_view typed);

// Why a trimmed, non-empty name cannot name an item inside the open folder of `side` (a path
// separator, a NUL, "." or "..", an absolute path); none when it can.
std::optional<std::string> name_problem(std::string_view name, app::PaneSide side);

// The line that explains a refused name, in the danger colour; nothing for a usable one.
void name_problem_line(const std::optional<std::string>& problem, const theme::ThemePalette& palette);

// Keeps the keyboard in the next field: asks for it whenever no item has it and the pointer
// is not busy, so a click on a button still lands.
void keep_keyboard_in_next_field();

}  // namespace orvexa::ui::dialogs
