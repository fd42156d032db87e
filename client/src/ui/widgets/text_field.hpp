#pragma once
// A single-line text field bound to a std::string.
//
// While a field is active the toolkit edits its own copy of the text and writes that copy
// back over the bound string every frame. So the bound string is never rewritten under the
// user's cursor: a rewrite that follows the user's typing goes through `on_edit`, which edits
// the field's own copy; a change made elsewhere (an event, a reload) is taken into the field's
// copy in the next frame instead of being overwritten by it.

#include <functional>
#include <string>

namespace orvexa::ui::widgets {

struct FieldLook {
  const char* hint = nullptr;
  float width = 0.0f;       // pixels (negative: up to that far from the right edge); the toolkit's item width when 0
  bool password = false;    // shows dots
  bool monospace = false;
  bool take_focus = false;  // asks for the keyboard in this frame
};

struct FieldState {
  bool changed = false;      // the text changed in this frame
  bool deactivated = false;  // the field let go of the keyboard in this frame
  bool active = false;
};

// Called with the field's text after each edit by the user; it may rewrite the text.
using EditRewrite = std::function<void(std::string& text)>;

// `id` is the toolkit's label ("##name" for none); the field is noted in the item log under it.
FieldState text_field(const char* id, std::string& value, const FieldLook& look, const EditRewrite& on_edit = {});

}  // namespace orvexa::ui::widgets
