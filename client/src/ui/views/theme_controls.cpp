#include "ui/views/theme_controls.hpp"

#include "app/identity.hpp"
#include "theme/palette.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace orvexa::ui {
namespace {

constexpr const char* ABOUT_LABEL = "ⓘ About";

const char* switch_label(const app::OrvexaApp& app) {
  return app.state().view.theme == theme::ThemeMode::Dark ? "☀ Light" : "🌙 Dark";
}

}  // namespace

float theme_and_about_controls_width(const app::OrvexaApp& app) {
  return button_width(switch_label(app), true) + ImGui::GetStyle().ItemSpacing.x + button_width(ABOUT_LABEL, true);
}

void render_theme_and_about_controls(app::OrvexaApp& app) {
  const float width = theme_and_about_controls_width(app);
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - width));

  // Laid out from the right edge: the theme switch there, About to its left.
  const std::string about_tip = fmt::format("About {} ({})", app::PRODUCT_NAME, app::MAKER_WEB_ADDRESS);
  const bool about = small_button(ABOUT_LABEL, about_tip.c_str());
  ImGui::SameLine();
  const bool switch_theme = small_button(switch_label(app), "Switch between Sorvani Dark & Light themes");
  if (about) app.open_about();
  // The window restyles the toolkit once the frame is drawn, so no frame mixes the two looks.
  if (switch_theme) app.toggle_theme();
}

}  // namespace orvexa::ui
