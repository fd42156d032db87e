#include "ui/dialogs/create_item.hpp"

#include "local_fs/local_fs.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"
#include "ui/dialogs/dialog_parts.hpp"
#include "ui/widgets/controls.hpp"
#include "ui/widgets/text_field.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <filesystem>
#include <system_error>

namespace orvexa::ui::dialogs {
namespace {

void create_local(app::OrvexaApp& app, NewItem item, const std::string& name) {
  const auto target = app.local_dir / text::utf8_to_path(name);
  if (item == NewItem::Folder) {
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    if (ec) {
      app.push_toast(fmt::format("Create folder failed: {}", local_fs::io_error(ec)), app::ToastKind::Error);
      return;
    }
  } else if (auto created = local_fs::create_local_file(target); !created.ok()) {
    app.push_toast(fmt::format("Create file failed: {}", created.error()), app::ToastKind::Error);
    return;
  }
  app.refresh_local_dir();
}

}  // namespace

void render_create_item(app::OrvexaApp& app, const ViewContext& ctx, NewItem item, std::string& name,
                        app::PaneSide side, bool& keep_open) {
  const auto p = theme::palette(app.theme);
  const bool remote = side == app::PaneSide::Remote;
  widgets::text(fmt::format("In: {}", remote ? app.remote_dir.str() : text::path_to_utf8(app.local_dir)),
                {.style = theme::TextStyle::Small, .color = p.text_secondary});

  keep_keyboard_in_next_field();
  widgets::text_field("##name", name,
                      {.hint = item == NewItem::Folder ? "folder-name" : "notes.txt", .width = widgets::px(290)});
  const std::string typed = used_name(name);
  const auto problem = typed.empty() ? std::nullopt : name_problem(typed, side);
  name_problem_line(problem, p);

  widgets::space(8);
  const bool clicked = confirm_row("Create", p.accent, keep_open);
  const bool enter = ctx.input.key(app::key::Enter) || ctx.input.key(app::key::KeypadEnter);
  if (!(clicked || enter) || typed.empty() || problem) return;

  if (remote) {
    const auto path = remote_path::join_remote(app.remote_dir, typed);
    if (item == NewItem::Folder) {
      app.backend->create_dir(path);
    } else {
      app.backend->create_file(path);
    }
  } else {
    create_local(app, item, typed);
  }
  keep_open = false;
}

}  // namespace orvexa::ui::dialogs
