#pragma once
// Where the widgets a test must find were drawn. Views note their buttons, fields and links by
// label; a test installs a log, runs a frame, and clicks or types at the noted rectangle.
// Without a log installed, noting costs one pointer test.

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvexa::ui::widgets {

struct LoggedItem {
  std::string label;
  ImVec2 min, max;
  bool enabled = true;

  ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

struct ItemLog {
  std::vector<LoggedItem> items;

  // The last item of this label noted since the log was cleared; null when none was.
  const LoggedItem* find(std::string_view label) const;
};

// The log noted into, or none; tests only.
void set_item_log(ItemLog* log);

// Notes the toolkit's last item under `label`.
void note_item(std::string_view label, bool enabled = true);

}  // namespace orvexa::ui::widgets
