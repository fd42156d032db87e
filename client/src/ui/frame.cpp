// The per-frame update: backend events first, then the signed-out page or the signed-in
// window, built as fixed panels around a central area.

#include "ui/app_window.hpp"

#include "theme/theme.hpp"
#include "ui/dialogs/modals.hpp"
#include "ui/geometry.hpp"
#include "ui/input.hpp"
#include "ui/view_context.hpp"
#include "ui/views/central_area.hpp"
#include "ui/views/context_menu.hpp"
#include "ui/views/drag_overlay.hpp"
#include "ui/views/sidebar.hpp"
#include "ui/views/sign_in_page.hpp"
#include "ui/views/toasts.hpp"
#include "ui/views/top_toolbar.hpp"
#include "ui/views/transfer_drawer.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace orvexa::ui {
namespace {

using namespace std::chrono_literals;

// Longest waits between frames while something on screen changes without input: the sign-in page
// redraws about four times a second, toasts about five.
constexpr auto SIGNIN_REPAINT = 250ms;
constexpr auto TOAST_REPAINT = 200ms;

enum class Edge { None, Top, Bottom, Right };

// Size has three modes: with neither first_size nor fit_content the panel is held at min_size;
// fit_content follows the content within the limits; first_size gives a starting size the user can
// change. Callers use designated initializers, so the order of the fields matters.
struct PanelLayout {
  // ImGui finds the window again by this name, so each panel needs its own; a resized panel keeps
  // its width through it.
  const char* id = "";
  ImVec2 pos{};
  // The point of the panel that is placed at pos, as a fraction of its size. With {0, 1} and pos
  // at the bottom of the screen, the lower left corner stays put and the panel grows upwards.
  ImVec2 pivot{0, 0};
  ImVec2 min_size{};
  ImVec2 max_size{};
  std::optional<ImVec2> first_size{};  // for a panel the user resizes
  bool fit_content = false;            // grows with its content between min and max
  theme::Color fill{};
  std::optional<theme::Color> stroke{};
  Edge stroke_edge = Edge::None;       // the side that faces the rest of the window
  ImVec2 margin{};                     // inner margin: left and right, top and bottom
};

// A panel is a window without decorations, pinned in place. Returns its rectangle.
app::Rect panel(const PanelLayout& layout, const std::function<void()>& body) {
  // NoBringToFrontOnFocus keeps a clicked panel from rising above the menus and dialogs drawn over
  // it. NoSavedSettings keeps sizes out of ImGui's settings file.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (layout.fit_content) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  if (!layout.first_size) flags |= ImGuiWindowFlags_NoResize;

  ImGui::SetNextWindowPos(layout.pos, ImGuiCond_Always, layout.pivot);
  ImGui::SetNextWindowSizeConstraints(layout.min_size, layout.max_size);
  if (layout.first_size) {
    // Applies only when the window first appears; setting it every frame would undo the user's
    // resizing. The constraints above still hold each frame.
    ImGui::SetNextWindowSize(*layout.first_size, ImGuiCond_FirstUseEver);
  } else if (!layout.fit_content) {
    ImGui::SetNextWindowSize(layout.min_size, ImGuiCond_Always);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, layout.margin);
  // ImGui's default minimum window size would enlarge a panel whose computed size has shrunk to as
  // little as one pixel.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::vec4(layout.fill));

  ImGui::Begin(layout.id, nullptr, flags);
  // Begin has already used these values, so they are dropped before the body runs and do not leak
  // into its own popups and child windows. The count must match the four pushes above.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  body();
  // Taken from the window rather than the layout, since the user or the content may have set the
  // size. A fit_content panel is sized from content measured in an earlier frame, so it can lag a
  // change by a frame.
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const ImVec2 max{pos.x + size.x, pos.y + size.y};
  if (layout.stroke && layout.stroke_edge != Edge::None) {
    auto* dl = ImGui::GetWindowDrawList();
    // The window's own clip rectangle is inset by its padding and could cut off a line drawn right
    // at the edge.
    dl->PushClipRectFullScreen();
    const auto col = theme::u32(*layout.stroke);
    switch (layout.stroke_edge) {
      case Edge::Top: dl->AddLine(pos, {max.x, pos.y}, col, 1.0f); break;
      // Half a pixel inwards, so that the line at the far edge falls inside the panel.
      case Edge::Bottom: dl->AddLine({pos.x, max.y - 0.5f}, {max.x, max.y - 0.5f}, col, 1.0f); break;
      case Edge::Right: dl->AddLine({max.x - 0.5f, pos.y}, {max.x - 0.5f, max.y}, col, 1.0f); break;
      case Edge::None: break;
    }
    dl->PopClipRect();
  }
  ImGui::End();
  return app::Rect{to_vec2(pos), to_vec2(max)};
}

void signed_out_frame(app::OrvexaApp& app, const ViewContext& ctx) {
  const float s = theme::ui_scale();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const float huge = std::max(screen.y, 1.0f);
  const app::AppState& state = app.state();

  auto p = theme::palette(state.view.theme);
  const auto top = panel({.id = "signin_top", .pos = {0, 0}, .min_size = {screen.x, 20 * s},
                          .max_size = {screen.x, huge}, .fit_content = true, .fill = p.panel,
                          .stroke = p.border, .stroke_edge = Edge::Bottom, .margin = {18 * s, 10 * s}},
                         [&] { render_signin_top_bar(app, ctx); });
  // The palette is a copy, and the body just drawn may have switched the theme. Reading it again
  // before each panel gives the later ones the new colours within the same frame.
  p = theme::palette(state.view.theme);
  const auto bottom = panel({.id = "signin_bottom", .pos = {0, screen.y}, .pivot = {0, 1},
                             .min_size = {screen.x, 20 * s}, .max_size = {screen.x, huge}, .fit_content = true,
                             .fill = p.panel, .stroke = p.border, .stroke_edge = Edge::Top,
                             .margin = {18 * s, 8 * s}},
                            [&] { render_signin_footer(app, ctx); });
  p = theme::palette(state.view.theme);
  // The rest of the screen between the bars: a height of 800 with bars of 60 and 40 leaves 700.
  // The bars must be drawn first to know their heights, and the floor of 1 covers a window too
  // small for both.
  const ImVec2 central{screen.x, std::max(1.0f, screen.y - top.height() - bottom.height())};
  panel({.id = "signin_central", .pos = {0, top.height()}, .min_size = central, .max_size = central,
         .fill = p.bg, .margin = {0, 0}},
        [&] { render_signin_card(app, ctx); });

  // A lockout countdown or a pending connection must keep redrawing even when no input arrives.
  if (state.sign_in.lockout_until || state.sign_in.connecting) ctx.window.request_repaint_after(SIGNIN_REPAINT);
  render_modals(app, ctx);
  render_toasts(app, ctx);
  if (!state.overlays.toasts.empty()) ctx.window.request_repaint_after(TOAST_REPAINT);
}

void signed_in_frame(app::OrvexaApp& app, const ViewContext& ctx) {
  const float s = theme::ui_scale();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const float huge = std::max(screen.y, 1.0f);

  const app::AppState& state = app.state();
  // These run before any panel is built, so what the shortcuts change is already in the state the
  // panels read.
  app.begin_signed_in_frame();
  app.prepare_rows();
  app.handle_shortcuts(ctx.input);

  auto p = theme::palette(state.view.theme);
  const auto top = panel({.id = "top_panel", .pos = {0, 0}, .min_size = {screen.x, 48 * s},
                          .max_size = {screen.x, 48 * s}, .fill = p.panel, .stroke = p.border,
                          .stroke_edge = Edge::Bottom, .margin = {10 * s, 6 * s}},
                         [&] { render_top_toolbar(app, ctx); });

  const std::size_t active = app.active_transfer_count();
  p = theme::palette(state.view.theme);
  const auto bottom = panel({.id = "bottom_panel", .pos = {0, screen.y}, .pivot = {0, 1},
                             .min_size = {screen.x, 20 * s}, .max_size = {screen.x, huge}, .fit_content = true,
                             .fill = p.panel, .stroke = p.border, .stroke_edge = Edge::Top,
                             .margin = {12 * s, 6 * s}},
                            [&] { render_bottom_panel(app, ctx, active); });

  const float middle = std::max(1.0f, screen.y - top.height() - bottom.height());
  const float side_min = 185 * s;
  // Leaves 200 scaled units for the central area where possible: at scale 1 a 1000 wide screen
  // allows 800. At 300 wide the difference is 100, below the minimum, so the limit becomes 185 and
  // never falls under side_min.
  const float side_max = std::max(side_min, screen.x - 200 * s);
  p = theme::palette(state.view.theme);
  // Minimum and maximum height are both `middle`, so only the width can be dragged, and the height
  // follows the window although first_size applies once.
  const auto side = panel({.id = "side_panel", .pos = {0, top.height()}, .min_size = {side_min, middle},
                           .max_size = {side_max, middle}, .first_size = ImVec2{228 * s, middle},
                           .fill = p.panel, .stroke = p.border, .stroke_edge = Edge::Right,
                           .margin = {10 * s, 10 * s}},
                          [&] { render_sidebar(app, ctx); });

  p = theme::palette(state.view.theme);
  // Uses the width the side panel really has this frame, so the central panel follows as the user
  // drags the divider.
  const ImVec2 central{std::max(1.0f, screen.x - side.width()), middle};
  panel({.id = "central_panel", .pos = {side.width(), top.height()}, .min_size = central, .max_size = central,
         .fill = p.bg, .margin = {8 * s, 8 * s}},
        [&] { render_central(app, ctx); });

  if (state.overlays.drag) {
    // The target is found and the label painted before the release is handled, so the frame in
    // which the button comes up still shows the drag.
    const auto target = app.current_drop_target(ctx.input);
    paint_drag_label(app, ctx, target);
    app.finish_drag_if_released(ctx.input);
  }

  app.handle_os_dropped_files(ctx.input);
  if (ctx.input.files_hovering) paint_desktop_drop_overlay(app, ctx);

  if (state.overlays.context_menu) render_context_menu(app, ctx);
  render_modals(app, ctx);
  render_toasts(app, ctx);
  if (!state.overlays.toasts.empty() || state.watch.refresh_pending) ctx.window.request_repaint_after(TOAST_REPAINT);
}

}  // namespace

// The theme is read through app_ because the move has emptied the parameter; this relies on app_
// being declared before applied_theme_.
AppWindow::AppWindow(std::unique_ptr<app::OrvexaApp> app, BrandTextures brand)
    : app_(std::move(app)), brand_(std::move(brand)), applied_theme_(app_->state().view.theme) {}

std::unique_ptr<AppWindow> AppWindow::create(platform::UiContext& ui, std::unique_ptr<app::OrvexaApp> app) {
  // Applies the same theme the constructor records as applied, so follow_theme has nothing to do
  // until it changes. This and the repaint connection need `app` before it is moved into the
  // window.
  theme::apply_theme(ui.imgui(), app->state().view.theme);
  auto brand = BrandTextures::load(ui.imgui());
  app->connect_repaint(ui.repaint_handle());
  std::unique_ptr<AppWindow> window(new AppWindow(std::move(app), std::move(brand)));
  window->between_frames(ui);  // what the state holds from the start is drawn right in the first frame
  return window;
}

void AppWindow::update(platform::UiContext& ui) {
  const app::FrameInput input = read_frame_input(ui);
  const ViewContext ctx{ui, brand_, input};
  // Runs before the login test, so a sign-in or sign-out that arrives here picks the right page in
  // this same frame.
  app_->process_backend_events();
  // Catches a theme changed by the backend events before anything is drawn with the old style.
  follow_theme(ui);
  if (!app_->logged_in()) {
    signed_out_frame(*app_, ctx);
  } else {
    signed_in_frame(*app_, ctx);
  }
  // A theme switched during the frame restyles the toolkit before the next one is drawn.
  follow_theme(ui);
}

void AppWindow::follow_theme(platform::UiContext& ui) {
  const theme::ThemeMode wanted = app_->state().view.theme;
  if (wanted == applied_theme_) return;
  theme::apply_theme(ui.imgui(), wanted);
  applied_theme_ = wanted;
}

// Passes on the characters seen since the generation last shown, then records the current one so
// the next call starts from there.
void AppWindow::between_frames(platform::UiContext& ui) {
  const app::SeenCharacters& seen = app_->state().seen_characters;
  ui.show_characters(seen.since(characters_shown_));
  characters_shown_ = seen.generation();
}

}  // namespace orvexa::ui
