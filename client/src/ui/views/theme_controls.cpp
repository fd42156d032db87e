#include "ui/views/theme_controls.hpp"

#include "app/identity.hpp"
#include "theme/theme.hpp"
#include "ui/widgets/controls.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace orvexa::ui {
namespace {

float small_button_width(const char* label) {
  return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace

void render_theme_and_about_controls(app::OrvexaApp& app, const ViewContext& ctx) {
  const bool dark = app.theme == theme::ThemeMode::Dark;
  const char* switch_label = dark ? "☀ Light" : "🌙 Dark";
  const char* about_label = "ⓘ About";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float width = small_button_width(switch_label) + spacing + small_button_width(about_label);
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - width));

  if (widgets::small_button(switch_label)) {
    app.theme = dark ? theme::ThemeMode::Light : theme::ThemeMode::Dark;
    theme::apply_theme(ctx.window.imgui(), app.theme);
    app.save_settings();
  }
  widgets::hover_text("Switch between Sorvani Dark & Light themes");
  ImGui::SameLine();
  if (widgets::small_button(about_label)) app.modal = app::modal::About{};
  widgets::hover_text(fmt::format("About {} ({})", app::PRODUCT_NAME, app::MAKER_WEB_ADDRESS).c_str());
}

}  // namespace orvexa::ui
