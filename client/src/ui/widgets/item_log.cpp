/*
 * Records drawn items in a log that a caller installs, and looks them up by label. A note reads
 * the rectangle of the toolkit's last item, so it belongs right after that item, with
 * tooltip_on_hover following the note. Notes pile up over frames until the log is cleared.
 */
#include "ui/widgets/item_log.hpp"

#include "ui/geometry.hpp"

#include <imgui.h>

namespace orvexa::ui {
namespace {

ItemLog* active_log = nullptr;

std::string_view visible_part(std::string_view label) {
  // "Save##1" becomes "Save", while "##name", with nothing visible, is kept whole and can still be
  // found.
  const auto hashes = label.find("##");
  return hashes == std::string_view::npos || hashes == 0 ? label : label.substr(0, hashes);
}

}  // namespace

const DrawnItem* ItemLog::find(std::string_view label) const {
  // Backwards, so the latest of several equal labels wins. The pointer holds only until `items`
  // grows or is cleared.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->label == label) return &*it;
  }
  return nullptr;
}

const DrawnItem* ItemLog::containing(std::string_view part) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->label.find(part) != std::string::npos) return &*it;
  }
  return nullptr;
}

std::vector<const DrawnItem*> ItemLog::starting_with(std::string_view prefix) const {
  std::vector<const DrawnItem*> out;
  for (const auto& item : items) {
    if (item.label.starts_with(prefix)) out.push_back(&item);
  }
  return out;
}

// Only the pointer is kept: the log must stay alive until another log or null is installed.
void set_item_log(ItemLog* log) { active_log = log; }

void note_item(ItemKind kind, std::string_view label, bool enabled, bool selected, std::optional<theme::Color> text,
               std::optional<theme::Color> fill) {
  if (!active_log) return;
  active_log->items.push_back(DrawnItem{.kind = kind,
                                        .label = std::string(visible_part(label)),
                                        .rect = last_item_rect(),
                                        .enabled = enabled,
                                        .selected = selected,
                                        .text = text,
                                        .fill = fill,
                                        .tooltip = {}});
}

void tooltip_on_hover(const char* text) {
  if (!text) return;
  // Stored whether or not the item is hovered, so the text can be read without a pointer over it.
  if (active_log && !active_log->items.empty()) active_log->items.back().tooltip = text;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

app::Rect last_item_rect() { return {to_vec2(ImGui::GetItemRectMin()), to_vec2(ImGui::GetItemRectMax())}; }

}  // namespace orvexa::ui
