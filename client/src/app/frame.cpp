// The per-frame update: backend events first, then the signed-out page or the signed-in
// window, built as fixed panels around a central area.

#include "app/app.hpp"
#include "app/drag.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>

namespace orvexa::app {
namespace {

using namespace std::chrono_literals;

// Lockouts and toasts expire in process_backend_events(), which runs once per frame. These
// intervals keep frames coming while something has yet to expire, even when there is no input.
constexpr auto SIGNIN_REPAINT = 250ms;
constexpr auto TOAST_REPAINT = 200ms;

enum class Edge { None, Top, Bottom, Right };

// Describes one panel in one of three sizing modes. With neither fit_content nor first_size it is
// fixed at min_size. With fit_content it follows its content between min_size and max_size. With
// first_size it starts at that size and the user may resize it within the limits.
struct PanelLayout {
  const char* id = "";
  ImVec2 pos{};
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
Rect panel(const PanelLayout& layout, const std::function<void()>& body) {
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (layout.fit_content) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  if (!layout.first_size) flags |= ImGuiWindowFlags_NoResize;

  // The pivot says which point of the panel lies at pos. A bottom panel uses the position {0,
  // screen.y} with pivot {0, 1}, so its lower left corner stays at the screen's edge and the panel
  // grows upward.
  ImGui::SetNextWindowPos(layout.pos, ImGuiCond_Always, layout.pivot);
  ImGui::SetNextWindowSizeConstraints(layout.min_size, layout.max_size);
  if (layout.first_size) {
    // Applied only the first time the window appears; setting it each frame would undo the user's
    // resizing.
    ImGui::SetNextWindowSize(*layout.first_size, ImGuiCond_FirstUseEver);
  } else if (!layout.fit_content) {
    ImGui::SetNextWindowSize(layout.min_size, ImGuiCond_Always);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, layout.margin);
  // ImGui's own minimum window size would otherwise override the smaller limits set above.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, layout.fill.vec4());

  ImGui::Begin(layout.id, nullptr, flags);
  // Begin() has already taken the window's style, so it is popped before the body runs. Otherwise
  // popups and child windows opened by the body would inherit this padding and background. The
  // count must equal the four pushes above.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  body();
  // Measured after the body and before End(), while this window is still the current one.
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const Rect rect{pos, {pos.x + size.x, pos.y + size.y}};
  if (layout.stroke && layout.stroke_edge != Edge::None) {
    auto* dl = ImGui::GetWindowDrawList();
    // The window's own clip rectangle could cut off a line lying right on its edge.
    dl->PushClipRectFullScreen();
    const auto col = layout.stroke->u32();
    switch (layout.stroke_edge) {
      case Edge::Top: dl->AddLine(rect.min, {rect.max.x, rect.min.y}, col, 1.0f); break;
      // Half a pixel inward keeps the one-pixel line within the panel instead of on the
      // neighbour's side.
      case Edge::Bottom: dl->AddLine({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, col, 1.0f); break;
      case Edge::Right: dl->AddLine({rect.max.x - 0.5f, rect.min.y}, {rect.max.x - 0.5f, rect.max.y}, col, 1.0f); break;
      case Edge::None: break;
    }
    dl->PopClipRect();
  }
  ImGui::End();
  return rect;
}

float height(const Rect& r) { return r.max.y - r.min.y; }
float width(const Rect& r) { return r.max.x - r.min.x; }

}  // namespace

void OrvexaApp::update(platform::UiContext& ui) {
  // Comes before the choice of page, so a sign-in or disconnect that arrives in this frame already
  // decides what is drawn.
  process_backend_events();
  if (!logged_in) {
    signed_out_frame(ui);
  } else {
    signed_in_frame(ui);
  }
}

void OrvexaApp::signed_out_frame(platform::UiContext& ui) {
  const float s = theme::ui_scale();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // An upper limit for panels that fit their content, kept at one or more so that it stays
  // positive when the window has no height.
  const float huge = std::max(screen.y, 1.0f);

  auto p = theme::palette(theme);
  const Rect top = panel({.id = "signin_top", .pos = {0, 0}, .min_size = {screen.x, 20 * s},
                          .max_size = {screen.x, huge}, .fit_content = true, .fill = p.panel,
                          .stroke = p.border, .stroke_edge = Edge::Bottom, .margin = {18 * s, 10 * s}},
                         [&] { render_signin_top_bar(); });
  // The palette is read again after each panel, because the body just run may have switched the
  // theme; the panels after it then use the new colours in the same frame.
  p = theme::palette(theme);
  const Rect bottom = panel({.id = "signin_bottom", .pos = {0, screen.y}, .pivot = {0, 1},
                             .min_size = {screen.x, 20 * s}, .max_size = {screen.x, huge}, .fit_content = true,
                             .fill = p.panel, .stroke = p.border, .stroke_edge = Edge::Top,
                             .margin = {18 * s, 8 * s}},
                            [&] { render_signin_footer(); });
  p = theme::palette(theme);
  // The top and bottom panels are drawn first because their heights are known only after their
  // content is laid out. The centre takes what is left, at least one pixel.
  const ImVec2 central{screen.x, std::max(1.0f, screen.y - height(top) - height(bottom))};
  panel({.id = "signin_central", .pos = {0, height(top)}, .min_size = central, .max_size = central,
         .fill = p.bg, .margin = {0, 0}},
        [&] { render_signin_card(); });

  if (lockout_until || connecting) ui.request_repaint_after(SIGNIN_REPAINT);
  render_modals();
  render_toasts();
  if (!toasts.empty()) ui.request_repaint_after(TOAST_REPAINT);
}

void OrvexaApp::signed_in_frame(platform::UiContext& ui) {
  const float s = theme::ui_scale();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const float huge = std::max(screen.y, 1.0f);

  // A drop target belongs to one frame. It is cleared before the panels are drawn, so a target
  // from the last frame cannot receive a drop.
  drop_target.reset();
  // Shortcuts, toolbar, central area and context menu share these rows, so they all refer to the
  // same items even if a shortcut installs a new listing midway.
  const FrameRows rows = prepare_rows();
  handle_shortcuts(rows);

  auto p = theme::palette(theme);
  const Rect top = panel({.id = "top_panel", .pos = {0, 0}, .min_size = {screen.x, 48 * s},
                          .max_size = {screen.x, 48 * s}, .fill = p.panel, .stroke = p.border,
                          .stroke_edge = Edge::Bottom, .margin = {10 * s, 6 * s}},
                         [&] { render_top_toolbar(rows); });

  const std::size_t active = active_transfer_count();
  p = theme::palette(theme);
  const Rect bottom = panel({.id = "bottom_panel", .pos = {0, screen.y}, .pivot = {0, 1},
                             .min_size = {screen.x, 20 * s}, .max_size = {screen.x, huge}, .fit_content = true,
                             .fill = p.panel, .stroke = p.border, .stroke_edge = Edge::Top,
                             .margin = {12 * s, 6 * s}},
                            [&] { render_bottom_panel(active); });

  const float middle = std::max(1.0f, screen.y - height(top) - height(bottom));
  const float side_min = 185 * s;
  // Leaves 200 scaled units for the centre, but never falls below the minimum. At scale 1 a screen
  // 1000 wide allows 800, while one 300 wide gives 100, which is raised to 185.
  const float side_max = std::max(side_min, screen.x - 200 * s);
  p = theme::palette(theme);
  // Minimum and maximum height are both the middle height, so the user can change only the width.
  // It is drawn before the centre, which needs that width in this frame.
  const Rect side = panel({.id = "side_panel", .pos = {0, height(top)}, .min_size = {side_min, middle},
                           .max_size = {side_max, middle}, .first_size = ImVec2{228 * s, middle},
                           .fill = p.panel, .stroke = p.border, .stroke_edge = Edge::Right,
                           .margin = {10 * s, 10 * s}},
                          [&] { render_sidebar(); });

  // Cleared before the centre is drawn, so paint_drag() does not test the pointer against a card's
  // place from an earlier frame.
  local_card_rect.reset();
  remote_card_rect.reset();
  p = theme::palette(theme);
  const ImVec2 central{std::max(1.0f, screen.x - width(side)), middle};
  panel({.id = "central_panel", .pos = {width(side), height(top)}, .min_size = central, .max_size = central,
         .fill = p.bg, .margin = {8 * s, 8 * s}},
        [&] { render_central(rows); });

  if (drag) paint_drag(ui);

  upload_dropped_files(ui.dropped_files());
  if (ui.files_hovering()) paint_desktop_drop_overlay();

  if (context_menu) render_context_menu(rows);
  render_modals();
  render_toasts();
  // A waiting refresh needs frames too, since its interval is checked only when a frame runs.
  if (!toasts.empty() || refresh_pending) ui.request_repaint_after(TOAST_REPAINT);
}

// Paused transfers count as active here, whereas start_watch_triggered_relist() looks at running
// ones only.
std::size_t OrvexaApp::active_transfer_count() const {
  return static_cast<std::size_t>(std::count_if(transfers.begin(), transfers.end(), [](const auto& kv) {
    auto k = kv.second.state.kind();
    return k == net::TransferState::Kind::Running || k == net::TransferState::Kind::Paused;
  }));
}

void OrvexaApp::paint_drag(platform::UiContext&) {
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<ImVec2> pointer;
  // The pointer may have no valid position, for instance outside the window. No label is drawn
  // then, but a button release below still ends the drag.
  if (ImGui::IsMousePosValid(&io.MousePos)) pointer = io.MousePos;
  const auto target =
      resolve_drop_target(*drag, drop_target, pointer, local_card_rect, remote_card_rect, local_dir, remote_dir);

  if (pointer) {
    const float s = theme::ui_scale();
    const auto p = theme::palette(theme);
    // The offset keeps the label from covering what lies under the pointer. At scale 1 a pointer
    // at (100, 100) puts it between (114, 114) and (374, 142).
    const ImVec2 min{pointer->x + 14 * s, pointer->y + 14 * s};
    const ImVec2 max{min.x + 260 * s, min.y + 28 * s};
    auto* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(min, max, (drag_crosses_panes(*drag, target) ? p.success : p.accent).u32(), 6 * s);
    ImFont* font = theme::font(theme::TextStyle::Button);
    const float size = theme::text_size(theme::TextStyle::Button) * s;
    const auto text = drag_label_text(*drag, target);
    dl->AddText(font, size, {min.x + 10 * s, min.y + (max.y - min.y - size) / 2}, theme::WHITE.u32(), text.c_str());
  }

  // Releasing any button completes the drag, not just the one that began it.
  bool released = false;
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) released |= ImGui::IsMouseReleased(b);
  if (released) complete_drag(target);
}

void OrvexaApp::paint_desktop_drop_overlay() {
  const float s = theme::ui_scale();
  const auto p = theme::palette(theme);
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  auto* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled({0, 0}, screen, theme::BLACK.with_alpha(175).u32());
  const float inset = 60 * s;
  dl->AddRect({inset, inset}, {screen.x - inset, screen.y - inset}, p.accent.u32(), 16 * s, 0, 2.5f * s);

  // Two lines, each centred, the pair centred on the screen.
  const std::string lines[] = {"Drop files or folders to upload to", remote_dir.str()};
  ImFont* font = theme::font(theme::TextStyle::Heading);
  const float size = 22 * s;
  const float line_height = size;
  // At scale 1 on a screen 1000 high the first line starts at (1000 - 44) / 2 = 478 and the second
  // at 500.
  float y = (screen.y - 2 * line_height) / 2;
  for (const auto& line : lines) {
    // Measured with the font and size used for drawing, with no width limit and no wrapping, so a
    // path wider than the screen runs over both sides equally.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str());
    dl->AddText(font, size, {(screen.x - extent.x) / 2, y}, theme::WHITE.u32(), line.c_str());
    y += line_height;
  }
}

}  // namespace orvexa::app
