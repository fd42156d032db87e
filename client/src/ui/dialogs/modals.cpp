#include "ui/dialogs/modals.hpp"

#include "ui/dialogs/about.hpp"
#include "ui/dialogs/compress.hpp"
#include "ui/dialogs/delete_items.hpp"
#include "ui/dialogs/new_file.hpp"
#include "ui/dialogs/new_folder.hpp"
#include "ui/dialogs/properties.hpp"
#include "ui/dialogs/rename.hpp"
#include "ui/dialogs/trust_server.hpp"

#include <variant>

namespace orvexa::ui {
namespace {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

void render_modals(app::OrvexaApp& app, const ViewContext& ctx) {
  if (!app.modal) return;
  std::visit(Overloaded{
                 [&](app::modal::About& d) { render_about_dialog(app, ctx, d); },
                 [&](app::modal::TrustServer& d) { render_trust_server_dialog(app, ctx, d); },
                 [&](app::modal::NewFolder& d) { render_new_folder_dialog(app, ctx, d); },
                 [&](app::modal::NewFile& d) { render_new_file_dialog(app, ctx, d); },
                 [&](app::modal::Rename& d) { render_rename_dialog(app, ctx, d); },
                 [&](app::modal::Delete& d) { render_delete_dialog(app, ctx, d); },
                 [&](app::modal::Compress& d) { render_compress_dialog(app, ctx, d); },
                 [&](app::modal::Properties& d) { render_properties_dialog(app, ctx, d); },
             },
             *app.modal);
}

}  // namespace orvexa::ui
