/*
 * Checks the two palettes, the ImGui style built from them, and the fonts. The palette tests need
 * no ImGui context, while the styling tests run in a fixture that gives each one a new context.
 * Style values are compared with palette entries passed through the same conversion, so a colour
 * changed in the palette is followed by the style checks. Fonts are installed into the context's
 * atlas and built before glyphs are looked up, and their content scale also reaches the sizes in
 * the style.
 */
#include "theme/fonts.hpp"
#include "theme/theme.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace orvexa::theme {
namespace {

// Lists the palette's colours in the order they are declared, so the tests can loop over them by
// index. It starts at bg, which therefore has to stay the first member.
std::array<Color, 27> slots(const ThemePalette& p) {
  // Stops the build when a colour is added or removed. The array size and the index 12 used below
  // then have to be looked at again.
  static_assert(sizeof(ThemePalette) == 27 * sizeof(Color));
  std::array<Color, 27> out;
  const Color* first = &p.bg;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = first[i];
  return out;
}

TEST(Palette, OnlyAccentSoftIsTranslucent) {
  for (auto mode : {ThemeMode::Dark, ThemeMode::Light}) {
    auto all = slots(palette(mode));
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Slot 12 is accent_soft, with alpha 38 in the dark theme and 28 in the light one. Every
      // other slot has to be fully opaque.
      EXPECT_EQ(all[i].a, i == 12 ? (mode == ThemeMode::Dark ? 38 : 28) : 255) << "slot " << i;
    }
    // The soft accent is the accent with less alpha.
    auto p = palette(mode);
    EXPECT_EQ(p.accent_soft.with_alpha(255), p.accent);
  }
}

TEST(Palette, NamedColoursLandInTheirSlots) {
  const auto d = palette(ThemeMode::Dark), l = palette(ThemeMode::Light);
  const std::pair<Color, std::uint32_t> cases[] = {
      {d.bg, 0x0a1424},     {d.accent, 0x0eb0d6},         {d.text, 0xf0f5fc},        {d.danger, 0xf45c72},
      {d.folder, 0x4cceee}, {d.toast_error_bg, 0x781e2a}, {l.bg, 0xf3f7fb},          {l.card, 0xffffff},
      {l.input_bg, 0xffffff}, {l.text, 0x0f1e36},         {l.toast_bg, 0x0f1e36},    {l.symlink, 0x5e48bc},
      {l.border_hover, 0xa8bdd4}, {d.selection_bg, 0x144262}, {l.drop_bg, 0xccf2e0}, {d.muted, 0x7a90ae},
  };
  // The hex values carry no alpha and the comparison covers the whole colour, so these slots must
  // be opaque as well.
  for (const auto& [got, hex] : cases) EXPECT_EQ(got, Color::rgb(hex)) << std::hex << hex;
  // The slots differ between the themes everywhere but where the light theme repeats white.
  auto ds = slots(d), ls = slots(l);
  for (std::size_t i = 0; i < ds.size(); ++i) EXPECT_NE(ds[i], ls[i]) << "slot " << i;
}

class Styling : public ::testing::Test {
 protected:
  // ImGui makes a new context current when there is none, so GetStyle and GetIO refer to this one.
  // It has to be destroyed after each test for that to hold for the next.
  void SetUp() override { ctx = ImGui::CreateContext(); }
  void TearDown() override { ImGui::DestroyContext(ctx); }
  ImGuiContext* ctx = nullptr;
};

// Going light, dark, light must end in the same style as light alone. A field that only the dark
// theme sets would keep its dark value and show up here.
TEST_F(Styling, SwitchingThemesLeavesNothingOfThePreviousOne) {
  apply_theme(*ctx, ThemeMode::Light);
  ImGuiStyle fresh_light = ImGui::GetStyle();
  apply_theme(*ctx, ThemeMode::Dark);
  ImGuiStyle dark = ImGui::GetStyle();
  apply_theme(*ctx, ThemeMode::Light);
  EXPECT_EQ(std::memcmp(&ImGui::GetStyle(), &fresh_light, sizeof(ImGuiStyle)), 0);
  // Without this check the test would also pass if apply_theme changed nothing at all.
  EXPECT_NE(std::memcmp(&dark, &fresh_light, sizeof(ImGuiStyle)), 0);
}

TEST_F(Styling, SetsTheThemeLook) {
  apply_theme(*ctx, ThemeMode::Dark);
  const ImGuiStyle& s = ImGui::GetStyle();
  const auto p = palette(ThemeMode::Dark);
  auto vec = [](Color c) { return vec4(c); };
  // The components can be compared exactly, since both sides come from the same conversion and no
  // arithmetic follows.
  auto same = [](ImVec4 a, ImVec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
  EXPECT_TRUE(same(s.Colors[ImGuiCol_Text], vec(p.text)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_WindowBg], vec(p.card)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_FrameBg], vec(p.input_bg)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_Button], vec(p.widget)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_ButtonHovered], vec(p.hover)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_ButtonActive], vec(p.link)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_TextSelectedBg], vec(p.selection_bg)));
  EXPECT_TRUE(same(s.Colors[ImGuiCol_TableRowBgAlt], vec(Color::rgb(0x0d192d))));
  // These sizes are for a scale of 1. At a scale of 2 the window rounding becomes 20, as the font
  // test checks.
  EXPECT_EQ(s.WindowRounding, 10.0f);
  EXPECT_EQ(s.FrameRounding, 6.0f);
  EXPECT_EQ(s.PopupRounding, 8.0f);
  EXPECT_EQ(s.ItemSpacing.x, 8.0f);
  EXPECT_EQ(s.ItemSpacing.y, 6.0f);
  EXPECT_EQ(s.FramePadding.x, 10.0f);
  EXPECT_EQ(s.WindowPadding.x, 16.0f);
  EXPECT_EQ(s.IndentSpacing, 16.0f);
  // Interactive widgets are 26 points tall with body text.
  EXPECT_FLOAT_EQ(text_size(TextStyle::Body) + 2 * s.FramePadding.y, 26.0f);

  auto v = visuals(ThemeMode::Light);
  EXPECT_FALSE(v.dark_mode);
  EXPECT_EQ(v.window_shadow.color.a, 36);
  // On the light theme's active widgets the text is white, while the weak fill is the translucent
  // accent.
  EXPECT_EQ(v.active.fg_stroke, WHITE);
  EXPECT_EQ(v.active.weak_fill, palette(ThemeMode::Light).accent_soft);
}

TEST_F(Styling, FontsFollowTheContentScaleAndCarrySymbols) {
  ImGuiIO& io = ImGui::GetIO();
  FontLibrary fonts("/usr/share/fonts/truetype", 2.0f);
  fonts.install(*io.Fonts);
  // There is one font for each text style. The symbol fonts are merged into these and so add no
  // entries of their own.
  ASSERT_EQ(io.Fonts->Fonts.Size, static_cast<int>(TextStyle::Count));
  ASSERT_TRUE(io.Fonts->Build());
  // The sizes are in scaled pixels: at a scale of 2 a heading of 20 gives 40 and small text of
  // 11.5 gives 23.
  EXPECT_FLOAT_EQ(font(TextStyle::Heading)->FontSize, 40.0f);
  EXPECT_FLOAT_EQ(font(TextStyle::Small)->FontSize, 23.0f);
  EXPECT_FLOAT_EQ(ui_scale(), 2.0f);
  // Symbols from the merged font, in the text and the monospace styles.
  for (auto style : {TextStyle::Body, TextStyle::Monospace}) {
    // The first two code points lie above 0xFFFF, so they can be found only if ImGui is built with
    // 32-bit characters.
    for (ImWchar cp : {0x1F4C1, 0x1F512, 0x2713, 0x23F8, 0x00E9}) {
      // The plain lookup would hand back a substitute glyph for a missing one, and the gap would
      // go unnoticed.
      EXPECT_NE(font(style)->FindGlyphNoFallback(cp), nullptr) << std::hex << cp;
    }
  }
  // The scale reaches the style too.
  apply_theme(*ImGui::GetCurrentContext(), ThemeMode::Dark);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 20.0f);
}

TEST_F(Styling, MissingFontFilesFallBackToTheBuiltInFont) {
  ImGuiIO& io = ImGui::GetIO();
  // The folder does not exist, so no font file can be read, yet each style must still get a usable
  // font.
  FontLibrary fonts("/nonexistent-font-folder", 1.0f);
  fonts.install(*io.Fonts);
  ASSERT_EQ(io.Fonts->Fonts.Size, static_cast<int>(TextStyle::Count));
  ASSERT_TRUE(io.Fonts->Build());
  EXPECT_NE(font(TextStyle::Body)->FindGlyphNoFallback('A'), nullptr);
  // A character texts bring later has no font to come from, and that is no failure either.
  fonts.want(std::u32string(U"日"));
  // Characters asked for with want are taken up by the rebuild, so the order of the two calls
  // matters.
  fonts.rebuild(*io.Fonts);
  EXPECT_TRUE(io.Fonts->IsBuilt());
}

}  // namespace
}  // namespace orvexa::theme
