/*
 * Draws a pane's entries as a table with sortable headers, resizable columns and rows of one fixed
 * height. render_details_table picks a column layout by the split view, declares the columns and
 * enforces their minimum widths, then draws the frozen header and, through a list clipper, the
 * rows in view. A layout's array order is the column order on screen, and each column's sort key
 * also selects its header mark, cell text and look. Every cell paints its own text, lays a hit
 * area over it and hands the outcome to take_row_interaction, with one results object shared by
 * all rows.
 */
#include "ui/views/details_table.hpp"

#include "app/display.hpp"
#include "app/selection.hpp"
#include "text/utf8.hpp"
#include "ui/geometry.hpp"
#include "ui/views/row_interaction.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace orvexa::ui {
namespace {

using app::FileEntry;
using app::PaneSide;
using app::SortColumn;

constexpr float HEADER_HEIGHT = 24;
// In unscaled points, as are the widths below. The clipper and the rows must use the same height,
// or the scroll range and the rows drawn would drift apart.
constexpr float ROW_HEIGHT = 26;

struct Column {
  const char* title;
  SortColumn sort;
  // Counts the cell padding and is not applied to the remainder column.
  float min_width;
  // Cut with an ellipsis when too long; text in other columns is drawn whole, even past the cell's
  // edge.
  bool clipped;
  bool remainder;  // takes the width the others leave
};

// In both layouts the last column takes the remainder, so the width initial_width gives for it is
// never used: Modified here, Type in the single layout.
constexpr std::array<Column, 3> SPLIT_COLUMNS{{
    {"Name", SortColumn::Name, 110, true, false},
    {"Size", SortColumn::Size, 55, false, false},
    {"Modified", SortColumn::Modified, 95, true, true},
}};
constexpr std::array<Column, 5> SINGLE_COLUMNS{{
    {"Name", SortColumn::Name, 110, true, false},
    {"Size", SortColumn::Size, 55, false, false},
    {"Permissions", SortColumn::Permissions, 80, false, false},
    {"Modified", SortColumn::Modified, 110, false, false},
    {"Type", SortColumn::Type, 80, true, true},
}};

// The first width of each fixed column, from the rows area's width.
float initial_width(SortColumn column, bool split, float available) {
  switch (column) {
    // Name gets what the other columns leave, down to a floor. In the single layout at 900 points
    // it gets 505; Size, Permissions and Modified take 305, which leaves 90 for Type. In the split
    // layout at 400 it gets 220, which leaves 105 for Modified.
    case SortColumn::Name: return split ? std::max(available - 180, 130.0f) : std::max(available - 395, 200.0f);
    case SortColumn::Size: return 75;
    case SortColumn::Permissions: return 95;
    case SortColumn::Modified: return 135;
    case SortColumn::Type: return 0;
  }
  return 0;
}

std::string header_text(const app::ViewOptions& view, const Column& column) {
  std::string text = column.title;
  if (view.sort_column == column.sort) text += view.sort_ascending ? " ▲" : " ▼";
  return text;
}

void header_row(app::OrvexaApp& app, std::span<const Column> columns, const theme::ThemePalette& p) {
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, HEADER_HEIGHT * theme::ui_scale());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    ImGui::TableSetColumnIndex(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ImGui::PushID(static_cast<int>(i));
    // The text is built before the click is handled, so a changed sort mark shows in this header
    // from the next frame on.
    const std::string text = header_text(app.state().view, columns[i]);
    if (selectable((text + "##header").c_str(), false,
                   {.style = theme::TextStyle::Small, .color = p.text_secondary, .strong = true})) {
      app.sort_by(columns[i].sort);
    }
    ImGui::PopID();
  }
}

// The first match wins: a drop target overrides everything, and a hidden folder or symlink keeps
// the colour of its kind, so the muted colour is left for other hidden entries.
theme::Color name_colour(const FileEntry& e, bool drop_target, const theme::ThemePalette& p) {
  if (drop_target) return p.success;
  if (e.kind == protocol::EntryKind::Directory) return p.folder;
  if (e.kind == protocol::EntryKind::Symlink) return p.symlink;
  if (e.is_hidden) return p.muted;
  return p.text;
}

std::string cell_text(const FileEntry& e, SortColumn column) {
  switch (column) {
    case SortColumn::Name: {
      std::string text(app::entry_icon(e));
      text += "  ";
      // A name may hold a line break, which would spill over the next row.
      text += text::one_line(e.name);
      // The target goes through one_line too, since it can hold a line break just like the name. A
      // link reads, for example, "docs → ../shared/docs".
      if (e.symlink_target) text += " → " + text::one_line(e.symlink_target->str());
      return text;
    }
    case SortColumn::Size: return e.kind == protocol::EntryKind::Directory ? "—" : protocol::format_size(e.size);
    case SortColumn::Permissions: return e.format_permissions();
    case SortColumn::Modified: return app::format_timestamp(e.modified_unix);
    case SortColumn::Type: return e.mime_hint;
  }
  return {};
}

// Paints the cell's text, vertically centred; a clipped column cuts it with an ellipsis.
void paint_cell(const std::string& text, ImVec2 min, ImVec2 max, bool clipped, theme::TextStyle style,
                theme::Color colour) {
  ImFont* font = theme::font(style);
  const float size = font->FontSize;
  // A 14-pixel font in a 26-pixel row starts 6 pixels below the top.
  const float y = min.y + (max.y - min.y - size) / 2;
  auto* dl = ImGui::GetWindowDrawList();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
  // Text that exactly reaches the right edge still counts as fitting and gets no ellipsis.
  if (!clipped || min.x + extent.x <= max.x) {
    dl->AddText(font, size, {min.x, y}, theme::u32(colour), text.c_str());
    return;
  }
  // AddText is given its font and colour, but RenderTextEllipsis takes both from the current
  // style, so they are pushed for this call. Passing the measured extent spares it a second
  // measurement.
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(colour));
  ImGui::RenderTextEllipsis(dl, {min.x, y}, {max.x, y + size}, max.x, max.x, text.c_str(), nullptr, &extent);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

struct CellLook {
  theme::TextStyle style;
  theme::Color colour;
};

// Only the name column shows the entry's state through its colour; the other columns look the same
// in every row.
CellLook cell_look(SortColumn column, theme::Color name, const theme::ThemePalette& p) {
  switch (column) {
    case SortColumn::Name: return {theme::TextStyle::Body, name};
    case SortColumn::Size: return {theme::TextStyle::Small, p.text_secondary};
    default: return {theme::TextStyle::Small, p.muted};
  }
}

// One body row: its cells, then what their clicks and drags ask for.
void body_row(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const app::ShownRows& rows,
              std::size_t i, std::span<const Column> columns, std::optional<app::Vec2> pointer, RowResults& results,
              const theme::ThemePalette& p) {
  const app::AppState& s = app.state();
  const FileEntry& e = rows[i];
  const bool selected = row_selected(s, side, e);
  const bool folder = e.kind == protocol::EntryKind::Directory;

  const float row_height = ROW_HEIGHT * theme::ui_scale();
  ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
  // The drop test runs before the row is painted, so the folder under the pointer is drawn
  // as the drop target in the same frame.
  ImGui::TableSetColumnIndex(0);
  // Only a folder can take a drop, and only while a drag is under way and the pointer's position
  // is known.
  if (folder && s.overlays.drag && pointer) {
    const ImRect& visible = ImGui::GetCurrentTable()->InnerClipRect;
    const float top = ImGui::GetCursorScreenPos().y;
    // The rectangle spans the visible table width, so the whole row accepts the drop, not just the
    // first cell. A top above the view is cut off: a row from 90 to 116 in a view starting at 100
    // counts from 100 to 116.
    app.offer_drop_target(side, e, {{visible.Min.x, std::max(top, visible.Min.y)}, {visible.Max.x, top + row_height}},
                          pointer);
  }
  const auto& drop = s.overlays.drop_target;
  const bool drop_target = folder && drop && drop->folder == app::pane_path(side, e);
  // The second background layer is drawn over the alternating row stripes, so the highlight does
  // not replace them.
  if (selected || drop_target) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, theme::u32(p.selection_bg));
  const theme::Color name = name_colour(e, drop_target, p);

  for (std::size_t c = 0; c < columns.size(); ++c) {
    ImGui::TableSetColumnIndex(static_cast<int>(c));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The lower bound keeps the hit area's width above zero in a very narrow column.
    const ImVec2 size{std::max(1.0f, ImGui::GetContentRegionAvail().x), row_height};
    const ImVec2 max{min.x + size.x, min.y + size.y};
    const CellLook look = cell_look(columns[c].sort, name, p);
    const std::string text = cell_text(e, columns[c].sort);
    // Painting goes straight to the draw list and does not move the layout cursor, so the hit area
    // below starts where the text's cell does.
    paint_cell(text, min, max, columns[c].clipped, look.style, look.colour);

    // Every cell uses the label "row_cell"; the column number here and the row number pushed by
    // the caller keep their ids apart.
    ImGui::PushID(static_cast<int>(c));
    row_hit_area("row_cell", size);
    ImGui::PopID();
    note_item(ItemKind::Selectable, text, true, selected || drop_target, look.colour);
    // Called for each cell, so the whole row responds, not only the name.
    take_row_interaction(app, ctx, side, rows, i, results);
  }
}

}  // namespace

void render_details_table(app::OrvexaApp& app, const ViewContext& ctx, PaneSide side, const app::ShownRows& rows,
                          RowResults& results) {
  const bool split = app.state().view.split_local_pane;
  const auto p = theme::palette(app.state().view.theme);
  const std::span<const Column> columns =
      split ? std::span<const Column>(SPLIT_COLUMNS) : std::span<const Column>(SINGLE_COLUMNS);
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const float s = theme::ui_scale();
  const std::optional<app::Vec2> pointer = ctx.input.pointer;

  // Keeps the two panes' tables apart, so each has its own scroll position and column widths.
  ImGui::PushID(side == PaneSide::Remote ? "remote" : "local");
  constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                    ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings;
  // The column count is part of the identity: the two layouts keep their own widths.
  const std::string id = "details_table_" + std::to_string(columns.size());
  // Rows exactly as high as their cells: the table reads the padding when it begins.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6 * s, 0});
  const bool open = ImGui::BeginTable(id.c_str(), static_cast<int>(columns.size()), flags,
                                      {area.x, std::max(1.0f, area.y)});
  ImGui::PopStyleVar();
  // A table that did not open must not be ended; only the id is popped.
  if (!open) {
    ImGui::PopID();
    return;
  }
  for (const auto& column : columns) {
    if (column.remainder) {
      ImGui::TableSetupColumn(column.title, ImGuiTableColumnFlags_WidthStretch);
    } else {
      // The toolkit's width leaves out the cell padding; the layout's widths include it.
      const float width = initial_width(column.sort, split, area.x / s) * s - 12 * s;
      // At scale 1.5, a 600-pixel split area is 400 points, so Name gets 220 × 1.5 − 18 = 312
      // pixels. The toolkit takes this width only when it first sets the table up, so passing it
      // in each frame does not undo the user's dragging.
      ImGui::TableSetupColumn(column.title, ImGuiTableColumnFlags_WidthFixed, std::max(1.0f, width));
    }
  }
  // The toolkit has no per-column minimum: a border dragged past it springs back to it.
  if (ImGuiTable* table = ImGui::GetCurrentTable()) {
    // Must come after the columns are declared and before the first row, which fixes the layout
    // for the frame. At scale 1, Size dragged to 30 pixels returns to 55 − 12 = 43.
    for (std::size_t c = 0; c < columns.size(); ++c) {
      auto& column = table->Columns[static_cast<int>(c)];
      // A column that has no width yet is left alone, as is the remainder column, whose width
      // follows from the others.
      if (!columns[c].remainder && column.WidthRequest > 0) {
        column.WidthRequest = std::max(column.WidthRequest, columns[c].min_width * s - 12 * s);
      }
    }
  }
  // Keeps the header in place while the rows scroll; the toolkit requires this before the first
  // row.
  ImGui::TableSetupScrollFreeze(0, 1);
  header_row(app, columns, p);

  ImGuiListClipper clipper;
  // With the height given, the clipper needs no row to measure and can work out the visible range
  // at once. With no rows the loop body never runs and only the header shows.
  clipper.Begin(static_cast<int>(rows.size()), ROW_HEIGHT * s);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::PushID(i);
      body_row(app, ctx, side, rows, static_cast<std::size_t>(i), columns, pointer, results, p);
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
  ImGui::PopID();
}

}  // namespace orvexa::ui
