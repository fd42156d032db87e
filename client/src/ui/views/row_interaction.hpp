#pragma once
// What the pointer does on a pane's row, shared by the details table's cells and the icon
// grid's cells: one hit area that senses both buttons, and what its clicks and drags ask for.

#include "app/app.hpp"
#include "ui/view_context.hpp"
#include "ui/views/row_results.hpp"

#include <imgui.h>

#include <cstddef>
#include <vector>

namespace orvexa::ui {

// An invisible item of `size` at the cursor, pressed by a click of either button.
void row_hit_area(const char* id, ImVec2 size);

// Right after the row's hit area: a secondary click asks for the context menu, else a double
// click opens the row, else a click (a press and release that did not drag) selects it; a
// drag that started on it starts dragging the pane's selection. `i` is the row's place in
// `rows`.
void take_row_interaction(app::OrvexaApp& app, const ViewContext& ctx, app::PaneSide side,
                          const app::ShownRows& rows, std::size_t i, RowResults& results);

// Whether the row is in its pane's selection.
bool row_selected(const app::AppState& s, app::PaneSide side, const app::FileEntry& row);

}  // namespace orvexa::ui
