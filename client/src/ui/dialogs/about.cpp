#include "ui/dialogs/about.hpp"

#include "app/identity.hpp"
#include "platform/browser.hpp"
#include "theme/theme.hpp"

#include <imgui.h>

#include <string>

namespace orvexa::ui {
namespace {

constexpr const char* VERSION = "0.1.0";
constexpr const char* TAGLINE = "Secure QUIC + mTLS Remote Linux File Rezizodu";
constexpr const char* PROTOCOL_LINE = "QUIC (TLS 1.3 + mTLS) • Linux Local System Auth • Live inotify";
constexpr const char* CREDITS =
    "Built with Dear ImGui, GLFW, ngtcp2, GnuTLS, Asio, nlohmann-json, spdlog, ICU and the DejaVu and Symbola fonts.";

void space(float points) { ImGui::Dummy({0, points * theme::ui_scale()}); }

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

void link(const theme::ThemePalette& p, const char* url) {
  coloured(p.accent_text, url);
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine({min.x, max.y}, max, theme::u32(p.accent_text));
  }
  if (ImGui::IsItemClicked()) platform::open_in_browser(url);
}

}  // namespace

void render_about_dialog(app::OrvexaApp& app, const ViewContext& ctx, app::modal::About&, bool& keep_open) {
  const auto p = theme::palette(app.theme);
  const float s = theme::ui_scale();
  ImGui::Dummy({430 * s, 0});  // the box's least width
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
    const auto& logo = app.theme == theme::ThemeMode::Dark ? ctx.brand.logo_dark : ctx.brand.logo_light;
    if (logo) {
      centre(210 * s);
      ImGui::Image(*logo, {210 * s, 48 * s});
    }
    space(6);
    const std::string heading = std::string(app::PRODUCT_NAME) + "  v" + VERSION;
    centred_text(p.text, heading.c_str(), theme::font(theme::TextStyle::Heading));
    centred_text(p.muted, TAGLINE);
    space(12);
    ImGui::Separator();
    space(10);

    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::vec4(p.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::vec4(p.border));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12 * s, 12 * s});
    const float line = ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("credits", {0, line * 6 + 34 * s}, true, ImGuiWindowFlags_NoScrollbar);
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
    link(p, app::MAKER_WEB_ADDRESS);
    coloured(p.text_secondary, "Protocol:");
    ImGui::SameLine();
    ImGui::TextUnformatted(PROTOCOL_LINE);
    space(6);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(p.muted));
    ImGui::TextWrapped("%s", CREDITS);
    ImGui::PopStyleColor();
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);

    space(12);
    const std::string footer = std::string(app::MAKER_NAME) + " (" + app::APPLICATION_ID + ")";
    ImGui::AlignTextToFramePadding();
    coloured(p.muted, footer.c_str());
    const float close_w = ImGui::CalcTextSize("Close").x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - close_w));
    ImGui::PushStyleColor(ImGuiCol_Button, theme::vec4(p.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::vec4(p.accent_bright));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(theme::WHITE));
    if (ImGui::Button("Close")) keep_open = false;
    ImGui::PopStyleColor(3);
  }
}

}  // namespace orvexa::ui
