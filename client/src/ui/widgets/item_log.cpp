#include "ui/widgets/item_log.hpp"

namespace orvexa::ui::widgets {
namespace {

ItemLog* active_log = nullptr;

}  // namespace

const LoggedItem* ItemLog::find(std::string_view label) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->label == label) return &*it;
  }
  return nullptr;
}

void set_item_log(ItemLog* log) { active_log = log; }

void note_item(std::string_view label, bool enabled) {
  if (!active_log) return;
  active_log->items.push_back({std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled});
}

}  // namespace orvexa::ui::widgets
