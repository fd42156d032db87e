// The sign-in page around the form: the top bar, the footer, and the centred card.

#include "ui/views/sign_in_page.hpp"

#include "app/identity.hpp"
#include "platform/web_browser.hpp"
#include "ui/views/sign_in_form.hpp"
#include "ui/views/theme_controls.hpp"
#include "ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace orvexa::ui {
namespace {

using theme::TextStyle;

// These sizes are before UI scaling; each use passes them through px.
constexpr float CARD_MAX_WIDTH = 560.0f;
constexpr float CARD_MARGIN = 26.0f;
constexpr float CARD_ROUNDING = 12.0f;
constexpr float STRIP_HEIGHT = 4.0f;
const ImVec2 PRIMARY_MARK_PIXELS{386, 213};

// Something drawn in a row, vertically centred on the row's middle.
void centre_in_row(float row_top, float row_height, float item_height) {
  // In a row 24 high an item of 20 starts 2 below the top; an item taller than the row starts at
  // the top, not above it.
  ImGui::SetCursorPosY(row_top + std::max(0.0f, (row_height - item_height) / 2));
}

}  // namespace

void render_signin_top_bar(app::OrvexaApp& app, const ViewContext& ctx) {
  const auto p = theme::palette(app.state().view.theme);
  // Each item is placed from this saved top, because centring the one before it has moved the
  // cursor's y.
  const float row_top = ImGui::GetCursorPosY();
  const float row_height = ImGui::GetFrameHeight();

  if (ctx.brand.primary_mark) {
    const float h = px(20);
    centre_in_row(row_top, row_height, h);
    ImGui::Image(*ctx.brand.primary_mark, {h * PRIMARY_MARK_PIXELS.x / PRIMARY_MARK_PIXELS.y, h});
    ImGui::SameLine();
  }
  const TextLook title{.color = p.text, .strong = true, .size = 14.5f};
  centre_in_row(row_top, row_height, text_size(app::PRODUCT_NAME, title).y);
  ui::text(app::PRODUCT_NAME, title);
  ImGui::SameLine();
  const std::string version = fmt::format("v{}", ORVEXA_VERSION);
  const TextLook small{.style = TextStyle::Small, .color = p.muted};
  centre_in_row(row_top, row_height, text_size(version, small).y);
  ui::text(version, small);
  ImGui::SameLine();
  // Back to the row's top: the controls are not centred like the mark and the texts.
  ImGui::SetCursorPosY(row_top);
  render_theme_and_about_controls(app);
}

void render_signin_footer(app::OrvexaApp& app, const ViewContext&) {
  const auto p = theme::palette(app.state().view.theme);
  const TextLook link{.style = TextStyle::Small, .color = p.accent_text};
  const TextLook dot{.style = TextStyle::Small, .color = p.muted};
  const char* about = "About & Credits";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Laid out from the right edge: the web address, a dot, then the About link last.
  const float width = text_size(app::MAKER_WEB_ADDRESS, link).x + spacing + text_size("•", dot).x + spacing +
                      text_size(about, link).x;
  // Both values are window coordinates. With the right edge at 1000 and a width of 220 the footer
  // starts at 780; in a window too narrow for it, it starts at the cursor and does not move off to
  // the left.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));

  if (ui::link(app::MAKER_WEB_ADDRESS, link)) platform::open_web_page(app::MAKER_WEB_ADDRESS);
  ImGui::SameLine();
  ui::text("•", dot);
  ImGui::SameLine();
  if (ui::link(about, link)) app.open_about();
}

// Draws the card's content before its background, because the height is known only once the form
// has been laid out. Two draw layers then put the background underneath.
void render_signin_card(app::OrvexaApp& app, const ViewContext& ctx) {
  const auto p = theme::palette(app.state().view.theme);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // At scale 1, 1000 available gives the full 560, 300 gives 264, and 140 gives the minimum of 120
  // rather than 104.
  const float card_width = std::max(px(120), std::min(avail.x - px(36), px(CARD_MAX_WIDTH)));
  // Three tenths of the height beyond 600 goes above the card: 900 gives 90. From 660 down the gap
  // stays at 18.
  const float top_gap = std::max((avail.y - px(600)) * 0.3f, px(18));

  ImGui::BeginChild("signin_scroll", avail, false);
  ImGui::Dummy({0, top_gap});
  // The width is asked for again inside the child, where a scrollbar may have narrowed it.
  ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetContentRegionAvail().x - card_width) / 2));

  auto* dl = ImGui::GetWindowDrawList();
  ImDrawListSplitter layers;
  layers.Split(dl, 2);
  layers.SetCurrentChannel(dl, 1);
  const ImVec2 card_min = ImGui::GetCursorScreenPos();
  const float rounding = px(CARD_ROUNDING);
  ImGui::BeginGroup();
  {
    // The accent strip is the top of a rounded rectangle, cut off so its corners follow the card's.
    const float strip = px(STRIP_HEIGHT);
    // The rectangle is 24 high, to have room for its rounding of 12, and the clip shows only its
    // top 4. Passing true keeps the scrolling child's clip in force as well.
    dl->PushClipRect(card_min, {card_min.x + card_width, card_min.y + strip}, true);
    dl->AddRectFilled(card_min, {card_min.x + card_width, card_min.y + rounding * 2}, theme::u32(p.accent), rounding,
                      ImDrawFlags_RoundCornersTop);
    dl->PopClipRect();
    // Reserves the strip's height and gives the outer group the card's full width.
    ImGui::Dummy({card_width, strip});
    ImGui::SetCursorScreenPos({card_min.x + px(CARD_MARGIN), ImGui::GetCursorScreenPos().y});
    ImGui::BeginGroup();
    // The layout adds its item spacing after this Dummy, so that much is taken off to make the top
    // margin come out at 26.
    ImGui::Dummy({0, px(CARD_MARGIN) - ImGui::GetStyle().ItemSpacing.y});
    render_signin_form(app, ctx, card_width - px(2 * CARD_MARGIN));
    ImGui::Dummy({card_width - px(2 * CARD_MARGIN), px(CARD_MARGIN) - ImGui::GetStyle().ItemSpacing.y});
    ImGui::EndGroup();
  }
  ImGui::EndGroup();
  // The height comes from the group just ended; the width stays the one computed, whatever the
  // content measured.
  const ImVec2 card_max{card_min.x + card_width, ImGui::GetItemRectMax().y};

  // Channel 0 is merged beneath channel 1. Within it the order counts too: shadow, then fill, then
  // border.
  layers.SetCurrentChannel(dl, 0);
  const bool dark = app.state().view.theme == theme::ThemeMode::Dark;
  paint_shadow(dl, card_min, card_max, rounding, {0, px(10)}, px(28),
               theme::BLACK.with_alpha(dark ? 110 : 26));
  dl->AddRectFilled(card_min, card_max, theme::u32(p.card), rounding);
  dl->AddRect(card_min, card_max, theme::u32(p.border), rounding, 0, 1.0f);
  // Both channels must be joined again before the child window ends. The painting above adds no
  // item, so the last item is still the card's group when it is noted next.
  layers.Merge(dl);
  note_item("signin_card");

  ImGui::Dummy({0, px(24)});
  ImGui::EndChild();
}

}  // namespace orvexa::ui
