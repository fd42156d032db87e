// The toast stack as drawn: where it sits, in which order, in which colours, and that it goes
// away on its own.

#include "theme/theme.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

namespace orvexa {
namespace {

using namespace std::chrono_literals;
using testing::ViewHarness;

// The colours the toast area painted in the last frame.
std::set<ImU32> toast_colours() {
  // A set, since the tests ask only whether a colour was painted, not how often.
  std::set<ImU32> out;
  const ImGuiWindow* area = ImGui::FindWindowByName("##toasts");
  // ImGui keeps a window findable by name after it is no longer submitted. Without the Active
  // check, the vertices of an earlier frame would be reported as toasts still on screen.
  if (!area || !area->Active) return out;
  // Fill, stroke and text all end up as vertices carrying a packed colour, so one pass collects
  // all three.
  for (const ImDrawVert& v : area->DrawList->VtxBuffer) out.insert(v.col);
  return out;
}

TEST(ToastView, StackInTheBottomRightCornerNewestLowest) {
  ViewHarness w{ViewHarness::Start::SignedOut};
  w.app().push_toast("first", app::ToastKind::Info);
  w.app().push_toast("second", app::ToastKind::Error);
  w.app().push_toast("third, a longer message than the others", app::ToastKind::Info);
  w.frame();
  w.frame();
  const auto* first = w.find("first");
  const auto* second = w.find("second");
  const auto* third = w.find("third, a longer message than the others");
  // Stops the test here if a toast was not drawn, because the lines below dereference all three
  // pointers.
  ASSERT_TRUE(first && second && third);
  // Screen y grows downwards, so each toast must end above the start of the next one: oldest on
  // top, and no overlap.
  EXPECT_LT(first->rect.max.y, second->rect.min.y);
  EXPECT_LT(second->rect.max.y, third->rect.min.y);

  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  for (const auto* toast : {first, second, third}) EXPECT_LE(toast->rect.max.x, screen.x - 16 + 0.5f);
  // The widest toast reaches the right inset; the last one ends 42 points up, less its 4-point gap.
  EXPECT_NEAR(third->rect.max.x, screen.x - 16, 1.0f);
  // On a display 800 high, the last toast ends at 800 - 42 - 4 = 754.
  EXPECT_NEAR(third->rect.max.y, screen.y - 42 - 4, 1.0f);
}

TEST(ToastView, EachKindHasItsFillAndStrokeInBothThemes) {
  for (const auto mode : {theme::ThemeMode::Dark, theme::ThemeMode::Light}) {
    ViewHarness w{ViewHarness::Start::SignedOut};
    state_of(w.app()).view.theme = mode;
    const auto p = theme::palette(mode);

    w.app().push_toast("all good", app::ToastKind::Info);
    w.frame();
    auto colours = toast_colours();
    EXPECT_TRUE(colours.count(theme::u32(p.toast_bg)) && colours.count(theme::u32(p.accent)));
    EXPECT_FALSE(colours.count(theme::u32(p.toast_error_bg)));

    // The Info toast has to go first, or its fill would still be painted and the check that
    // toast_bg is absent would fail.
    state_of(w.app()).overlays.toasts.clear();
    w.app().push_toast("went wrong", app::ToastKind::Error);
    w.frame();
    colours = toast_colours();
    EXPECT_TRUE(colours.count(theme::u32(p.toast_error_bg)) && colours.count(theme::u32(p.danger)));
    EXPECT_FALSE(colours.count(theme::u32(p.toast_bg)));
    EXPECT_TRUE(colours.count(theme::u32(theme::WHITE))) << "white text in both themes";
  }
}

TEST(ToastView, ToastsExpireWithoutInputAndTheRepaintsStop) {
  ViewHarness w{ViewHarness::Start::SignedOut};
  w.app().push_toast("saved", app::ToastKind::Info);
  auto delays = w.frame();
  // Looks for 200 ms among the delays rather than expecting it alone, so another repaint request
  // in the same frame does no harm.
  EXPECT_NE(std::find(delays.begin(), delays.end(), 200ms), delays.end()) << "a repaint keeps the expiry on time";

  // The two advances bracket the lifetime: at 4900 ms the toast is still shown, and at exactly
  // 5000 ms it is gone.
  w.clock.advance(4900ms);
  w.frame();
  EXPECT_TRUE(w.shows("saved"));

  w.clock.advance(100ms);
  delays = w.frame();
  EXPECT_FALSE(w.shows("saved"));
  // The toast must also leave the stored list, not merely stop being drawn.
  EXPECT_TRUE(state_of(w.app()).overlays.toasts.empty());
  EXPECT_TRUE(delays.empty()) << "nothing left to repaint for";
  EXPECT_TRUE(toast_colours().empty()) << "no toast area without toasts";
}

}  // namespace
}  // namespace orvexa
