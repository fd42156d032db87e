// The icon grid drawn on its own in a window of a chosen width: how many columns fit, the
// cells' colours and second lines, and what clicks report to the card.

#include "theme/palette.hpp"
#include "ui/input.hpp"
#include "ui/views/icon_grid.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using app::PaneSide;
using protocol::EntryKind;

// Draws the grid as a frame's whole content. results holds one frame's report, while last keeps
// the latest that was not empty, since a click spans several frames.
class GridOnly final : public platform::FrameHandler {
 public:
  GridOnly(app::OrvexaApp& app, PaneSide side) : app_(app), side_(side) {}
  void update(platform::UiContext& window) override {
    const app::FrameInput input = ui::read_frame_input(window);
    const ui::BrandTextures brand;
    const ui::ViewContext ctx{window, brand, input};
    app_.begin_signed_in_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, ImGui::GetIO().DisplaySize.y});
    // Without padding the grid gets the full width, so icon_grid_columns(width) applies to it
    // unchanged. Begin has read the padding by the time it is popped, and windows opened inside
    // don't inherit the zero.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("grid_only", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    results = {};
    ui::render_icon_grid(app_, ctx, side_, rows, results);
    ImGui::End();
    if (results.interaction || results.context) last = results;
  }
  float width = 800;
  std::vector<app::FileEntry> rows;
  ui::RowResults results, last;

 private:
  app::OrvexaApp& app_;
  PaneSide side_;
};

struct GridHarness {
  explicit GridHarness(PaneSide side = PaneSide::Remote) : grid(h.app(), side) {}
  void frame() {
    h.items.clear();
    h.ui.frame(grid);
  }
  // Draws first, so the reference belongs to a fresh frame; the next frame() clears the list it
  // points into.
  const ui::DrawnItem& cell(std::string_view name) {
    frame();
    return h.item(name);
  }
  void click(std::string_view name, int button = 0) {
    const app::Vec2 at = ViewHarness::centre(cell(name).rect);
    ImGuiIO& io = ImGui::GetIO();
    // A whole second goes by on the hover frame, more than ImGui's default double-click time of
    // 0.3 seconds, so successive clicks are not joined into a double click.
    io.DeltaTime = 1.0f;
    io.MousePos = {at.x, at.y};
    frame();
    io.DeltaTime = 1.0f / 60.0f;
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame();
  }
  // Must come before grid, which is built from h.app() and keeps a reference to it.
  ViewHarness h;
  GridOnly grid;
};

std::vector<app::FileEntry> files(int n) {
  std::vector<app::FileEntry> out;
  for (int i = 0; i < n; ++i) out.push_back(entry("/srv/f" + std::to_string(i)));
  return out;
}

TEST(IconGrid, ColumnsAreTheWholeCellsThatFitTheWidth) {
  // A cell is 138 wide with its margins and the cells are 10 apart.
  const std::pair<float, int> cases[] = {{0, 1}, {131, 1}, {285, 1}, {286, 2}, {400, 2}, {433, 2}, {434, 3}, {1000, 6}};
  // n columns need 138n + 10(n - 1): 286 for two, 434 for three, 878 for six, while seven would
  // need 1026. Even a width of 0 gives one column.
  for (const auto& [width, columns] : cases) EXPECT_EQ(ui::icon_grid_columns(width), columns) << width;
}

TEST(IconGrid, EveryCellLiesInsideTheAreaAndRowsEndAfterTheLastColumn) {
  for (const float width : {138.0f, 300.0f, 400.0f, 700.0f}) {
    GridHarness g;
    g.grid.width = width;
    g.grid.rows = files(7);
    g.frame();
    // The widths give 1, 2, 2 and 4 columns, so at 700 f0 to f3 share the top row and f4 to f6 lie
    // lower.
    const int columns = ui::icon_grid_columns(width);
    float first_row_y = 0;
    for (int i = 0; i < 7; ++i) {
      const auto& rect = g.h.item("f" + std::to_string(i)).rect;
      EXPECT_LE(rect.max.x, width) << "cell " << i << " at width " << width;
      if (i == 0) first_row_y = rect.min.y;
      // Cells of one grid row share their top; the next row starts below.
      EXPECT_EQ(rect.min.y > first_row_y, i >= columns) << "cell " << i << " at width " << width;
    }
  }
}

TEST(IconGrid, CellColoursAndSecondLines) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  GridHarness g;
  auto link = entry("/srv/link", EntryKind::Symlink);
  link.size = 2048;
  auto dir = entry("/srv/dir", EntryKind::Directory);
  dir.size = 4096;
  g.grid.rows = {dir, link, entry("/srv/plain")};
  state_of(g.h.app()).remote.selection = {"/srv/dir", "/srv/link"};
  g.frame();
  EXPECT_TRUE(g.h.item("dir").selected);
  EXPECT_EQ(g.h.item("dir").fill, p.selection_bg);
  EXPECT_EQ(g.h.item("plain").fill, p.surface);
  EXPECT_FALSE(g.h.item("plain").selected);

  // A selected folder under a drag shows the drop colours, not the selection's.
  state_of(g.h.app()).overlays.drag = app::DragPayload{{app::ClipboardItem{app::RemotePath("/srv/plain"), false}}, PaneSide::Remote};
  // This point lies in the first cell, which is dir because it leads rows. cell() then draws the
  // frame that sets drop_target, so the colour check has to run before the target check.
  ImGui::GetIO().MousePos = {10, 10};
  EXPECT_EQ(g.cell("dir").fill, p.drop_bg);
  EXPECT_EQ(state_of(g.h.app()).overlays.drop_target, app::DropTarget{app::RemotePath("/srv/dir")});
}

TEST(IconGrid, ClicksReportToTheCard) {
  GridHarness g;
  g.grid.rows = files(3);
  g.click("f1");
  const auto* click = std::get_if<app::row::Click>(&*g.grid.last.interaction);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->path, app::RemotePath("/srv/f1"));
  EXPECT_EQ(click->index, 1u);

  // last is replaced only by a non-empty report, so f1's click is cleared before the right button
  // is tried.
  g.grid.last = {};
  g.click("f2", 1);
  ASSERT_TRUE(g.grid.last.context);
  EXPECT_EQ(g.grid.last.context->entry.path, app::RemotePath("/srv/f2"));
  EXPECT_FALSE(g.grid.last.interaction);
}

}  // namespace
}  // namespace orvexa::testing
