// The details table drawn on its own, so what it reports to its card can be read: cells,
// header sorting, clicks, double clicks, right clicks, drops, and only visible rows built.

#include "theme/palette.hpp"
#include "ui/input.hpp"
#include "ui/views/details_table.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <imgui_internal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using app::PaneSide;

// Draws only the table of one pane in a window over the whole screen, and keeps what the
// last frame reported.
class TableOnly final : public platform::FrameHandler {
 public:
  TableOnly(app::OrvexaApp& app, PaneSide side) : app_(app), side_(side) {}
  void update(platform::UiContext& window) override {
    const app::FrameInput input = ui::read_frame_input(window);
    const ui::BrandTextures brand;
    const ui::ViewContext ctx{window, brand, input};
    app_.begin_signed_in_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("table_only", nullptr, ImGuiWindowFlags_NoDecoration);
    // Cleared for each frame: results tells what this very frame reported, while last keeps the
    // newest report that held something. A click takes several frames, so the final one may report
    // nothing and last still has the click.
    results = {};
    ui::render_details_table(app_, ctx, side_, rows, results);
    ImGui::End();
    if (results.interaction || results.context) last = results;
  }
  std::vector<app::FileEntry> rows;
  ui::RowResults results, last;

 private:
  app::OrvexaApp& app_;
  PaneSide side_;
};

struct TableHarness {
  explicit TableHarness(PaneSide side = PaneSide::Remote) : table(h.app(), side) {}
  void frame() {
    h.items.clear();
    h.ui.frame(table);
  }
  void click_at(app::Vec2 p, int button = 0, app::KeyModifiers mods = {}) {
    ImGuiIO& io = ImGui::GetIO();
    // A whole second passes before the press, longer than ImGui's default double-click time, so
    // two calls in a row are two single clicks. The pointer arrives one frame ahead of the button,
    // then the press and the release get a frame each.
    io.DeltaTime = 1.0f;
    io.MousePos = {p.x, p.y};
    frame();
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyCtrl = mods.ctrl;
    io.KeyShift = mods.shift;
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame();
    io.KeyCtrl = io.KeyShift = false;
  }
  // Draws a frame of its own, so a point can be asked for before anything else is drawn.
  app::Vec2 cell(std::string_view text) {
    frame();
    return ViewHarness::centre(h.item(text).rect);
  }

  // The table keeps a reference to the app inside h, so h must stay declared ahead of it.
  ViewHarness h;
  TableOnly table;
};

TEST(DetailsTable, CellsShowKindSpecificTextInTheirColours) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  auto big_folder = folder("/srv/data");
  big_folder.size = 4096;
  auto link = entry("/srv/current", protocol::EntryKind::Symlink);
  link.symlink_target = app::RemotePath("/srv/releases/7");
  auto hidden = entry("/srv/.profile");
  hidden.is_hidden = true;
  auto hidden_folder = folder("/srv/.cache");
  // Hidden mutes the name of a file but leaves a folder its colour.
  hidden_folder.is_hidden = true;
  auto file = entry("/srv/a.bin");
  // 1536 / 1024 = 1.5, shown as "1.50 KB".
  file.size = 1536;

  TableHarness t;
  t.table.rows = {big_folder, link, hidden, hidden_folder, file};
  t.frame();
  EXPECT_EQ(t.h.item("📁  data").text, p.folder);
  EXPECT_EQ(t.h.item("🔗  current → /srv/releases/7").text, p.symlink);
  EXPECT_EQ(t.h.items.containing(".profile")->text, p.muted);
  EXPECT_EQ(t.h.item("📁  .cache").text, p.folder);
  EXPECT_EQ(t.h.items.containing("a.bin")->text, p.text);
  EXPECT_TRUE(t.h.drawn("—"));  // the folder's size, whatever its size field says
  EXPECT_TRUE(t.h.drawn("1.50 KB"));
}

TEST(DetailsTable, ANameWithALineBreakStaysOnItsRow) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  TableHarness t;
  t.table.rows = {entry("/srv/line1\nline2.txt")};
  t.frame();
  const ui::DrawnItem* cell = t.h.items.containing("line1");
  ASSERT_NE(cell, nullptr);
  // The three bytes are UTF-8 for U+FFFD, the replacement character, which stands in the cell
  // where the line break was.
  EXPECT_THAT(cell->label, ::testing::EndsWith("line1\xEF\xBF\xBDline2.txt"));
  // Nothing of the name's colour below its cell: the only row's name spilled nowhere.
  float lowest = 0;
  const ImGuiWindow* table = ImGui::FindWindowByName("table_only");
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    // Rows may be drawn in a child window with a draw list of its own, so each window under the
    // same root is searched.
    if (window->RootWindow != table) continue;
    for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
      // Other cells may use the same text colour, so only vertices within the width of the name's
      // cell count.
      const bool in_column = v.pos.x >= cell->rect.min.x && v.pos.x <= cell->rect.max.x;
      if (in_column && v.col == theme::u32(p.text)) lowest = std::max(lowest, v.pos.y);
    }
  }
  // If no vertex matched, lowest is still 0 and the upper limit below would hold for nothing; this
  // check rules that out.
  EXPECT_GT(lowest, cell->rect.min.y);
  EXPECT_LE(lowest, cell->rect.max.y);
}

TEST(DetailsTable, SplitViewHasThreeColumnsAndTheSinglePaneFive) {
  for (bool split : {true, false}) {
    TableHarness t;
    state_of(t.h.app()).view.split_local_pane = split;
    t.table.rows = {entry("/srv/a")};
    t.frame();
    EXPECT_TRUE(t.h.drawn("Name ▲"));
    EXPECT_TRUE(t.h.drawn("Size"));
    EXPECT_TRUE(t.h.drawn("Modified"));
    // Written as an equality, so the column must be absent in the split view as well as present in
    // the single pane.
    EXPECT_EQ(t.h.drawn("Permissions"), !split);
    EXPECT_EQ(t.h.drawn("Type"), !split);
  }
}

TEST(DetailsTable, HeaderClicksChooseTheSortKeyThenFlipItsDirection) {
  TableHarness t;
  t.table.rows = {entry("/srv/a")};
  t.click_at(t.cell("Size"));
  EXPECT_EQ(state_of(t.h.app()).view.sort_column, app::SortColumn::Size);
  EXPECT_TRUE(state_of(t.h.app()).view.sort_ascending);
  // The arrow is part of the header's label, so after the first click the column is looked up by
  // its new text.
  t.click_at(t.cell("Size ▲"));
  EXPECT_FALSE(state_of(t.h.app()).view.sort_ascending);
  // One more frame draws the header after the second click has changed the state.
  t.frame();
  EXPECT_TRUE(t.h.drawn("Size ▼"));
  EXPECT_TRUE(t.h.drawn("Name"));
}

TEST(DetailsTable, ClicksReportWhatTheCardApplies) {
  TableHarness t;
  t.table.rows = {entry("/srv/a"), entry("/srv/b")};
  const auto b = t.cell("📄  b");

  t.click_at(b, 0, {.ctrl = true});
  ASSERT_TRUE(t.table.last.interaction);
  const auto* click = std::get_if<app::row::Click>(&*t.table.last.interaction);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->path, app::RemotePath("/srv/b"));
  EXPECT_EQ(click->index, 1u);
  EXPECT_TRUE(click->modifiers.ctrl);

  t.table.last = {};
  t.click_at(b);
  ImGuiIO& io = ImGui::GetIO();
  // click_at leaves the pointer in place and the frame time at 1/60 s, so this press comes soon
  // enough after the last one to be a double click.
  io.MouseDown[0] = true;
  t.frame();
  EXPECT_TRUE(t.table.results.interaction && std::holds_alternative<app::row::Open>(*t.table.results.interaction))
      << "a double click opens, it does not click";
  io.MouseDown[0] = false;
  t.frame();

  t.table.last = {};
  // Button 1 is the right one; it reports a context and no row interaction.
  t.click_at(b, 1);
  ASSERT_TRUE(t.table.last.context);
  EXPECT_EQ(t.table.last.context->entry.path, app::RemotePath("/srv/b"));
  EXPECT_FALSE(t.table.last.interaction);
}

TEST(DetailsTable, ADraggedFolderIsNoDropTargetOfItsOwnPane) {
  struct Case {
    PaneSide drag_from;
    const char* over;
    std::optional<app::RemotePath> target;
  };
  const Case cases[] = {
      {PaneSide::Remote, "📁  a", std::nullopt},  // the dragged folder itself
      {PaneSide::Remote, "📁  b", app::RemotePath("/srv/b")},
      {PaneSide::Local, "📁  a", app::RemotePath("/srv/a")},  // same path, other pane
  };
  for (const auto& c : cases) {
    TableHarness t;
    t.table.rows = {folder("/srv/a"), folder("/srv/b")};
    const auto over = t.cell(c.over);
    // The two kinds of path differ even with the same text, which is how "/srv/a" dragged from the
    // local pane may land on the remote folder "/srv/a".
    const app::PanePath dragged = c.drag_from == PaneSide::Remote ? app::PanePath(app::RemotePath("/srv/a"))
                                                                  : app::PanePath(std::filesystem::path("/srv/a"));
    state_of(t.h.app()).overlays.drag = app::DragPayload{{{dragged, true}}, c.drag_from};
    ImGui::GetIO().MousePos = {over.x, over.y};
    t.frame();
    t.frame();
    if (c.target) {
      ASSERT_TRUE(state_of(t.h.app()).overlays.drop_target) << c.over;
      EXPECT_EQ(state_of(t.h.app()).overlays.drop_target->folder, app::PanePath(*c.target));
      EXPECT_TRUE(t.h.item(c.over).selected) << "the drop target is highlighted";
    } else {
      EXPECT_FALSE(state_of(t.h.app()).overlays.drop_target) << c.over;
    }
  }
}

TEST(DetailsTable, OnlyTheVisibleRowsOfAHugeFolderAreBuilt) {
  TableHarness t;
  for (int i = 0; i < 100'000; ++i) t.table.rows.push_back(entry("/srv/f" + std::to_string(i)));
  t.frame();
  std::size_t names = 0;
  for (const auto& item : t.h.items.items) names += item.label.starts_with("📄  f");
  // More than 10 rules out an empty table; fewer than 60 leaves room for a screenful and is far
  // from 100,000.
  EXPECT_GT(names, 10u);
  EXPECT_LT(names, 60u);
}

}  // namespace
}  // namespace orvexa::testing
