#include "ui/views/toasts.hpp"

#include "ui/widgets/widgets.hpp"

#include <imgui.h>

namespace orvexa::ui {
namespace {

constexpr float TOAST_WRAP = 380.0f;  // points; longer messages wrap

}  // namespace

void render_toasts(app::OrvexaApp& app, const ViewContext&) {
  const auto& toasts = app.state().overlays.toasts;
  if (toasts.empty()) return;
  const auto p = theme::palette(app.state().view.theme);

  // Bottom-right, clear of the status bar; it grows upward as toasts come.
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({screen.x - px(16), screen.y - px(42)}, ImGuiCond_Always, {1, 1});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoInputs |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoSavedSettings;
  ImGui::Begin("##toasts", nullptr, flags);
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  for (const app::Toast& toast : toasts) {
    const bool error = toast.kind == app::ToastKind::Error;
    {
      Frame frame({.fill = error ? p.toast_error_bg : p.toast_bg,
                   .stroke = error ? p.danger : p.accent,
                   .rounding = 8,
                   .margin_x = {14, 14},
                   .margin_y = {8, 8}});
      ui::text(toast.message, {.color = theme::WHITE}, px(TOAST_WRAP));
    }
    note_item(toast.message);
    space(4);
  }
  ImGui::PopStyleVar();
  ImGui::End();
}

}  // namespace orvexa::ui
