#pragma once
// Where the widgets were drawn, for headless tests. Every widget of this folder notes itself
// (kind, label, rectangle, state, colours, tooltip) in an installed log; a test runs a frame,
// then clicks or types at the noted rectangle. Without a log installed, noting costs one
// pointer test.

#include "app/geometry.hpp"
#include "theme/palette.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::ui {

enum class ItemKind : std::uint8_t { Label, Button, Selectable, TextField, Link, ProgressBar, Check };

struct DrawnItem {
  ItemKind kind = ItemKind::Label;
  std::string label;  // the visible text, without an "##id" suffix; a field's id
  app::Rect rect;
  bool enabled = true;
  bool selected = false;             // a selectable shown selected, a box ticked
  std::optional<theme::Color> text;  // the text colour, when the view chose one
  std::optional<theme::Color> fill;  // the fill colour, when the view chose one
  std::string tooltip;

  app::Vec2 centre() const { return {(rect.min.x + rect.max.x) / 2, (rect.min.y + rect.max.y) / 2}; }
};

class ItemLog {
 public:
  std::vector<DrawnItem> items;

  // The last item drawn with exactly this label; none when there is none.
  const DrawnItem* find(std::string_view label) const;
  // The last item whose label contains `part`; none when there is none.
  const DrawnItem* containing(std::string_view part) const;
  // Every item whose label starts with `prefix`, in drawing order.
  std::vector<const DrawnItem*> starting_with(std::string_view prefix) const;
  void clear() { items.clear(); }
};

// Installs the log the widgets note into (none: nothing is noted).
void set_item_log(ItemLog* log);

// Notes the toolkit's last item, for what a view draws with the toolkit itself.
void note_item(ItemKind kind, std::string_view label, bool enabled = true, bool selected = false,
               std::optional<theme::Color> text = std::nullopt, std::optional<theme::Color> fill = std::nullopt);
// The same for a plain label: what a test finds text by.
inline void note_item(std::string_view label, bool enabled = true) { note_item(ItemKind::Label, label, enabled); }

// The tooltip of the last noted item, and shown while the toolkit's last item is hovered.
void tooltip_on_hover(const char* text);

// The toolkit's last item's rectangle.
app::Rect last_item_rect();

}  // namespace orvexa::ui
