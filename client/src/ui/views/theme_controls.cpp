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

constexpr const char* ABOUT_LABEL = "ⓘ About";

const char* switch_label(const app::OrvexaApp& app) {
  return app.theme == theme::ThemeMode::Dark ? "☀ Light" : "🌙 Dark";
}

}  // namespace

float theme_and_about_controls_width(const app::OrvexaApp& app) {
  return small_button_width(switch_label(app)) + ImGui::GetStyle().ItemSpacing.x + small_button_width(ABOUT_LABEL);
}

void render_theme_and_about_controls(app::OrvexaApp& app, const ViewContext& ctx) {
  const bool dark = app.theme == theme::ThemeMode::Dark;
  const char* about_label = ABOUT_LABEL;
  const float width = theme_and_about_controls_width(app);
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - width));

  if (widgets::small_button(switch_label(app))) {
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
