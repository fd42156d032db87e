#include "ui/dialogs/modals.hpp"

#include "app/identity.hpp"
#include "ui/dialogs/about.hpp"
#include "ui/dialogs/compress.hpp"
#include "ui/dialogs/delete_items.hpp"
#include "ui/dialogs/discard_edits.hpp"
#include "ui/dialogs/new_file.hpp"
#include "ui/dialogs/new_folder.hpp"
#include "ui/dialogs/properties.hpp"
#include "ui/dialogs/rename.hpp"
#include "ui/dialogs/trust_server.hpp"
#include "theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "variant/overloaded.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <variant>

namespace orvexa::ui {
namespace {

const char* side_name(const app::PanePath& path) {
  return app::side_of(path) == app::PaneSide::Remote ? "Remote" : "Local";
}

std::string title_of(const app::ModalState& modal) {
  return std::visit(
      Overloaded{
          [](const app::modal::About&) { return fmt::format("About {}", app::PRODUCT_NAME); },
          [](const app::modal::TrustServer&) { return std::string("🔐 Trust New Server & Auto-Enroll mTLS"); },
          [](const app::modal::NewFolder&) { return std::string("Create New Folder"); },
          [](const app::modal::NewFile&) { return std::string("Create New File"); },
          [](const app::modal::Rename&) { return std::string("Rename"); },
          [](const app::modal::Delete&) { return std::string("Confirm Permanent Delete"); },
          [](const app::modal::Compress&) { return std::string("📦 Compress to .tar.gz Archive"); },
          [](const app::modal::Properties& d) {
            if (!d.properties) return fmt::format("ℹ  {} Properties", side_name(d.path));
            return fmt::format("ℹ  {} — {} Properties", d.properties->name, side_name(d.path));
          },
          [](const app::modal::DiscardEdits&) { return std::string("⚠  Unsaved Changes"); },
      },
      modal);
}

}  // namespace

void render_modals(app::OrvexaApp& app, const ViewContext& ctx) {
  if (!app.state().overlays.modal) return;
  // The dialog as it is now, so what its fields change shows in this frame. Each dialog view
  // calls what may close or replace it only after it has drawn everything.
  const app::ModalState& dialog = *app.state().overlays.modal;

  // One window per kind of dialog, whatever its title says this frame.
  const std::string title = fmt::format("{}###modal{}", title_of(dialog), dialog.index());
  const ImGuiWindow* shown_before = ImGui::FindWindowByName(title.c_str());
  const bool just_opened = !shown_before || !shown_before->WasActive;

  const bool resizable = std::holds_alternative<app::modal::Properties>(dialog);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  if (resizable) {
    // The user sets the width; the height follows the content.
    ImGui::SetNextWindowSize({just_opened ? px(520) : shown_before->SizeFull.x, 0}, ImGuiCond_Always);
  } else {
    flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  }
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  // A dialog that just opened comes to the front with the keyboard.
  if (just_opened) ImGui::SetNextWindowFocus();

  if (ImGui::Begin(title.c_str(), nullptr, flags)) {
    std::visit(Overloaded{
                   [&](const app::modal::About& d) { render_about_dialog(app, ctx, d); },
                   [&](const app::modal::TrustServer& d) { render_trust_server_dialog(app, ctx, d); },
                   [&](const app::modal::NewFolder& d) { render_new_folder_dialog(app, ctx, d); },
                   [&](const app::modal::NewFile& d) { render_new_file_dialog(app, ctx, d); },
                   [&](const app::modal::Rename& d) { render_rename_dialog(app, ctx, d); },
                   [&](const app::modal::Delete& d) { render_delete_dialog(app, ctx, d); },
                   [&](const app::modal::Compress& d) { render_compress_dialog(app, ctx, d); },
                   [&](const app::modal::Properties& d) { render_properties_dialog(app, ctx, d); },
                   [&](const app::modal::DiscardEdits& d) { render_discard_edits_dialog(app, ctx, d); },
               },
               dialog);
  }
  ImGuiWindow* shown = ImGui::GetCurrentContext()->CurrentWindow;
  ImGui::End();
  const theme::Visuals v = theme::visuals(app.state().view.theme);
  paint_window_shadow(shown, "##modal_shadow",
                      {v.window_rounding, v.window_shadow.offset, v.window_shadow.blur, v.window_shadow.color});
}

}  // namespace orvexa::ui
