#include "ui/dialogs/about.hpp"

#include "app/identity.hpp"
#include "platform/web_browser.hpp"
#include "theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace orvexa::ui {
namespace {

constexpr const char* VERSION = "0.1.0";
constexpr const char* TAGLINE = "Secure QUIC + mTLS Remote Linux File Rezizodu";
constexpr const char* PROTOCOL_LINE = "QUIC (TLS 1.3 + mTLS) • Linux Local System Auth • Live inotify";
constexpr const char* CREDITS =
    "Built with Dear ImGui, GLFW, ngtcp2, GnuTLS, Asio, nlohmann-json, spdlog, ICU and the DejaVu and Symbola fonts.";

void coloured(const theme::Color& color, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(color));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// Places the next item of width `w` in the middle of the content width.
void centre(float w) {
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - w) / 2));
}

void centred_text(const theme::Color& color, const char* text, ImFont* font = nullptr) {
  if (font) ImGui::PushFont(font);
  centre(ImGui::CalcTextSize(text).x);
  coloured(color, text);
  if (font) ImGui::PopFont();
}

}  // namespace

void render_about_dialog(app::OrvexaApp& app, const ViewContext& ctx, const app::modal::About&) {
  const theme::ThemeMode mode = app.state().view.theme;
  const auto p = theme::palette(mode);
  const float s = theme::ui_scale();
  // At least 430 wide, and wide enough for the protocol row inside the credits frame.
  const float protocol_row = ImGui::CalcTextSize("Protocol:").x + ImGui::GetStyle().ItemSpacing.x +
                             ImGui::CalcTextSize(PROTOCOL_LINE).x + 2 * 12 * s;
  ImGui::Dummy({std::max(430 * s, protocol_row), 0});
  {
    space(6);
    if (ctx.brand.app_icon) {
      const float side = 68 * s;
      centre(side);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy({side, side});
      ImGui::GetWindowDrawList()->AddImageRounded(*ctx.brand.app_icon, at, {at.x + side, at.y + side}, {0, 0}, {1, 1},
                                                  IM_COL32_WHITE, 14 * s);
    }
    space(10);
    const auto& logo = mode == theme::ThemeMode::Dark ? ctx.brand.logo_dark : ctx.brand.logo_light;
    if (logo) {
      centre(210 * s);
      ImGui::Image(*logo, {210 * s, 48 * s});
    }
    space(6);
    const std::string heading = std::string(app::PRODUCT_NAME) + "  v" + VERSION;
    centred_text(p.text, heading.c_str(), theme::font(theme::TextStyle::Title));
    centred_text(p.muted, TAGLINE);
    space(12);
    ImGui::Separator();
    space(10);

    {
      // As wide as the box, which grows to hold the longest row of the frame.
      Frame frame({.fill = p.surface, .stroke = p.border, .rounding = 8, .margin_x = {12, 12},
                            .margin_y = {12, 12}, .width = ImGui::GetContentRegionAvail().x});
      ImFont* strong = theme::font(theme::TextStyle::Strong);
      if (strong) ImGui::PushFont(strong);
      coloured(p.accent_text, "CREDITS & WEBSITE");
      if (strong) ImGui::PopFont();
      space(4);
      coloured(p.text_secondary, "Publisher:");
      ImGui::SameLine();
      if (strong) ImGui::PushFont(strong);
      ImGui::TextUnformatted(app::MAKER_NAME);
      if (strong) ImGui::PopFont();
      coloured(p.text_secondary, "Website:");
      ImGui::SameLine();
      if (link(app::MAKER_WEB_ADDRESS, {.color = p.accent_text})) {
        platform::open_web_page(app::MAKER_WEB_ADDRESS);
      }
      coloured(p.text_secondary, "Protocol:");
      ImGui::SameLine();
      ImGui::TextUnformatted(PROTOCOL_LINE);
      space(6);
      ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(p.muted));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + frame.inner_width());
      ImGui::TextUnformatted(CREDITS);
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }

    space(12);
    const std::string footer = std::string(app::MAKER_NAME) + " (" + app::APPLICATION_ID + ")";
    ImGui::AlignTextToFramePadding();
    coloured(p.muted, footer.c_str());
    const ButtonLook close_look{.fill = p.accent};
    const float close_w = text_size("Close", close_look.label).x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - close_w));
    if (button("Close", close_look)) app.close_modal();
  }
}

}  // namespace orvexa::ui
