#pragma once
// What the file-operation dialogs share: the confirm row, the typed-name rules and the
// keyboard focus of their name field.

#include "app/app.hpp"
#include "theme/palette.hpp"

#include <string>

namespace orvexa::ui::dialogs {

struct ConfirmRow {
  bool confirmed = false;
  bool cancelled = false;
};

// The confirm button (white text on `fill`) and "Cancel", which only closes the dialog.
ConfirmRow confirm_row(const char* confirm, theme::Color fill);

// The dialog's name field: the typed text goes to the controller. The lines below it (`width`
// pixels wide, there whether or not they hold anything) explain a refused name in the danger
// colour.
void name_field(app::OrvexaApp& app, const char* id, const std::string& name, const char* hint, float width);
void name_problem_line(const std::string& typed, app::PaneSide side, const theme::ThemePalette& palette,
                       float width);

// Keeps the keyboard in the next field: asks for it whenever no item has it and the pointer
// is not busy, so a click on a button still lands.
void keep_keyboard_in_next_field();


}  // namespace orvexa::ui::dialogs
