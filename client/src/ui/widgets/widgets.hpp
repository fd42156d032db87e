#pragma once
// The few widget shapes the main window's views share, on top of the toolkit: labels and
// buttons in a text style and colour, with a tooltip and a disabled look; a vertical
// separator in a row; a spinner; a link; and right-to-left placement in a row.
//
// Each labelled widget also reports itself to an installed ItemLog, so headless tests find
// what a frame drew (label, rectangle, state, colours) without a test engine.

#include "app/geometry.hpp"
#include "theme/palette.hpp"
#include "theme/theme.hpp"

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::ui {

enum class ItemKind : std::uint8_t { Label, Button, Selectable, TextField, Link, ProgressBar };

struct DrawnItem {
  ItemKind kind = ItemKind::Label;
  std::string label;  // the visible text, without an "##id" suffix
  app::Rect rect;
  bool enabled = true;
  bool selected = false;               // a selectable shown selected
  std::optional<theme::Color> text;    // the text colour, when the view chose one
  std::optional<theme::Color> fill;    // the fill colour, when the view chose one
  std::string tooltip;
};

// What the widgets drew in the frames since the last clear; tests install one.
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

// Installs the log the widgets report to (none: nothing is recorded).
void set_item_log(ItemLog* log);

// A text style and an optional colour (none: the theme's text colour).
struct TextLook {
  theme::TextStyle style = theme::TextStyle::Body;
  std::optional<theme::Color> color{};
};

// A framed button's colours (none: the theme's idle button).
struct ButtonLook {
  std::optional<theme::Color> fill{};
  std::optional<theme::Color> text{};
  bool small = false;
};

// Reports an item just drawn by the toolkit (for widgets built elsewhere).
void report_item(ItemKind kind, std::string_view label, bool enabled = true, bool selected = false,
                 std::optional<theme::Color> text = std::nullopt, std::optional<theme::Color> fill = std::nullopt);

void label(std::string_view text, const TextLook& look = {});
bool button(const char* label, const ButtonLook& look = {}, const char* tooltip = nullptr, bool enabled = true);
bool small_button(const char* label, const char* tooltip = nullptr, bool enabled = true);
// A label that can be shown selected and clicked; as wide as its text.
bool selectable(const char* label, bool selected, const TextLook& look = {}, const char* tooltip = nullptr);
// A separator between two items of a row (call between them).
void vertical_separator();
// A vertical separator at the cursor, for right-to-left rows.
void vertical_separator_here();
// A single-line text field bound to `text`; true when the text changed.
bool text_field(const char* id, const char* hint, std::string& text, float width, int flags = 0);
void spinner(theme::Color color);
// A link that opens `url` in the web browser when clicked.
void hyperlink(std::string_view text, const std::string& url, const TextLook& look);
void tooltip_on_hover(const char* text);

app::Rect last_item_rect();

// Sizes, measured the way the widgets above draw.
float text_width(std::string_view text, theme::TextStyle style = theme::TextStyle::Body);
float button_width(const char* label, bool small = false);
float selectable_width(const char* label, theme::TextStyle style = theme::TextStyle::Body);
float separator_width();

// Places the items of the rest of a row from its right edge leftwards, each vertically
// centred on the row: call `next(width)` before drawing each item.
class RightToLeft {
 public:
  RightToLeft();
  void next(float width);
  // Where the leftmost item placed so far starts.
  float left() const { return right_; }

 private:
  float right_;
  float row_y_;
  bool first_ = true;
};

// Pushes a text style's font (and colour) for the scope.
class TextScope {
 public:
  explicit TextScope(const TextLook& look);
  ~TextScope();
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  bool color_;
};

}  // namespace orvexa::ui
