// The theme switch of the top bars: one click restyles the window and saves the theme.

#include "app/settings_files.hpp"
#include "theme/palette.hpp"
#include "theme/theme.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace orvexa {
namespace {

using testing::ViewHarness;

// Reads the settings back from disk, so a theme changed only in memory does not pass. With no
// settings path or no readable file the result is nullopt, which equals neither expected mode.
std::optional<theme::ThemeMode> saved_theme() {
  const auto file = app::settings_file_path();
  if (!file) return std::nullopt;
  const auto settings = app::read_settings(*file);
  if (!settings) return std::nullopt;
  return settings->theme;
}

// The tolerance is about half of one 8-bit colour step (1/255 is roughly 0.0039), so a channel
// that is off by a single step fails. Alpha is not compared.
bool same(ImVec4 a, theme::Color b) {
  const ImVec4 c = theme::vec4(b);
  return std::abs(a.x - c.x) < 0.002f && std::abs(a.y - c.y) < 0.002f && std::abs(a.z - c.z) < 0.002f;
}

TEST(ThemeSwitch, OneClickRestylesTheWindowAndSavesTheTheme) {
  struct Step {
    const char* button;
    theme::ThemeMode after;
    const char* next_label;
  };
  // The order matters: each button is the label left by the step before, and the second click
  // returns to the dark start.
  const Step steps[] = {{"☀ Light", theme::ThemeMode::Light, "🌙 Dark"},
                        {"🌙 Dark", theme::ThemeMode::Dark, "☀ Light"}};
  ViewHarness w{ViewHarness::Start::SignedOut};  // writes its settings into a scratch folder
  w.log->run_local_work = true;
  w.frame();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.button);
    ASSERT_TRUE(w.shows(s.button));
    EXPECT_FALSE(w.shows(s.next_label));
    w.click(s.button);
    EXPECT_EQ(state_of(w.app()).view.theme, s.after);
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_Text], theme::palette(s.after).text));
    EXPECT_EQ(saved_theme(), s.after);
    EXPECT_TRUE(w.shows(s.next_label));
  }
}

}  // namespace
}  // namespace orvexa
