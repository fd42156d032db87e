// Rows of the remote pane pressed, dragged and clicked in the whole window, in the details
// table and in the icon grid alike: a drag takes the selection with it, a click selects.

#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using ::testing::UnorderedElementsAre;

struct Pane {
  const char* view;
  bool grid;
};
constexpr Pane kViews[] = {{"table", false}, {"grid", true}};

app::Vec2 row_of(ViewHarness& h, std::string_view name) {
  h.frame();
  const ui::DrawnItem* row = h.items.containing(name);
  if (!row) {
    ADD_FAILURE() << "no row for " << name;
    return {};
  }
  return row->centre();
}

// Three files and a folder, a.txt clicked and b.txt added with Ctrl.
void select_a_and_b(ViewHarness& h, bool grid) {
  auto& s = state_of(h.app());
  s.view.grid_view = grid;
  s.remote.entries = {entry("/srv/a.txt"), entry("/srv/b.txt"), entry("/srv/c.txt"), folder("/srv/photos")};
  h.click_at(row_of(h, "a.txt"));
  h.click_at(row_of(h, "b.txt"), 0, {.ctrl = true});
}

TEST(RowDrag, DraggingOneOfSeveralSelectedRowsMovesThemAll) {
  for (const auto& v : kViews) {
    SCOPED_TRACE(v.view);
    ViewHarness h;
    select_a_and_b(h, v.grid);
    ASSERT_EQ(state_of(h.app()).remote.selection.size(), 2u);
    h.log->take();

    h.drag(row_of(h, "b.txt"), row_of(h, "photos"));
    EXPECT_EQ(state_of(h.app()).remote.selection.size(), 2u) << "the press kept the selection";
    h.release();
    const BackendCalls calls = h.log->take();
    ASSERT_EQ(calls.size(), 1u);
    const auto* move = std::get_if<call::MoveItems>(&calls.front());
    ASSERT_NE(move, nullptr);
    EXPECT_THAT(move->sources, UnorderedElementsAre(app::RemotePath("/srv/a.txt"), app::RemotePath("/srv/b.txt")));
    EXPECT_EQ(move->destination, app::RemotePath("/srv/photos"));
  }
}

TEST(RowDrag, AClickWithoutADragSelectsTheRowOnRelease) {
  for (const auto& v : kViews) {
    SCOPED_TRACE(v.view);
    ViewHarness h;
    select_a_and_b(h, v.grid);

    // Pressed on a selected row, released where it was pressed: that row alone.
    ImGuiIO& io = ImGui::GetIO();
    const app::Vec2 b = row_of(h, "b.txt");
    io.DeltaTime = 1.0f;  // long after the last click: no double click
    h.move_to(b);
    io.DeltaTime = 1.0f / 60.0f;
    io.MouseDown[0] = true;
    h.frame();
    EXPECT_EQ(state_of(h.app()).remote.selection.size(), 2u) << "nothing changes while the button is down";
    h.release();
    h.frame();
    EXPECT_THAT(state_of(h.app()).remote.selection, UnorderedElementsAre(app::RemotePath("/srv/b.txt")));
  }
}

}  // namespace
}  // namespace orvexa::testing
