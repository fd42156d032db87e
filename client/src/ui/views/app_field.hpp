#pragma once
// A text field showing one of the controller's texts: what the user types goes to the
// controller, and the field shows what the controller keeps of it.

#include "app/app.hpp"
#include "ui/widgets/text_field.hpp"

#include <string>
#include <string_view>

namespace orvexa::ui {

inline FieldEdit app_field(app::OrvexaApp& app, const char* id, app::TextField field, std::string_view value,
                           const FieldLook& look = {}) {
  return text_field(id, value, look, [&app, field](std::string typed) { return app.set_text(field, std::move(typed)); });
}

}  // namespace orvexa::ui
