#include "ui/dialogs/create_item.hpp"
#include "text/path_text.hpp"

#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace orvexa::ui::dialogs {

void render_create_item(app::OrvexaApp& app, const ViewContext& ctx, NewItem item, const std::string& name,
                        app::PaneSide side) {
  const app::AppState& s = app.state();
  const auto p = theme::palette(s.view.theme);
  const bool remote = side == app::PaneSide::Remote;
  ui::text(fmt::format("In: {}", remote ? s.remote.dir.str() : text::path_to_utf8(s.local.dir)),
           {.style = theme::TextStyle::Small, .color = p.text_secondary});

  keep_keyboard_in_next_field();
  name_field(app, "##name", name, item == NewItem::Folder ? "folder-name" : "notes.txt", px(290));
  name_problem_line(name, side, p, px(290));

  space(8);
  const auto row = confirm_row("Create", p.accent);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  if (row.cancelled) {
    app.close_modal();
  } else if (row.confirmed || enter) {
    // A name that is empty or refused keeps the dialog open.
    app.confirm_new_item();
  }
}

}  // namespace orvexa::ui::dialogs
