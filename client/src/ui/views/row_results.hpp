#pragma once
// What a pane's rows view (the details table or the icon grid) reports while it is drawn;
// the pane card applies at most one of the two after the rows.

#include "app/types.hpp"

#include <optional>

namespace orvexa::ui {

// A secondary click on a row: the row's entry and where the pointer was.
struct ContextRequest {
  app::FileEntry entry;
  app::Vec2 pos;
};

struct RowResults {
  std::optional<ContextRequest> context;
  std::optional<app::RowInteraction> interaction;
};

}  // namespace orvexa::ui
