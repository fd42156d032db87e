#pragma once
// A single-line text field showing a text the controller owns.
//
// The field edits a copy. After each frame's edits it hands the text to `accept` (the
// controller's setter) and holds on with what that returns, so a rewrite by the controller
// (a scheme moved to another field) is the field's text at once and typing goes on from it.
// While the field is active the toolkit keeps its own copy: a change made elsewhere (an
// event, a reload) is taken into that copy in the next frame instead of being overwritten.

#include <functional>
#include <string>
#include <string_view>

namespace orvexa::ui {

struct FieldLook {
  const char* hint = nullptr;
  float width = 0.0f;       // pixels (negative: up to that far from the right edge); the toolkit's item width when 0
  bool password = false;    // shows dots
  bool monospace = false;
  bool take_focus = false;  // asks for the keyboard in this frame
};

struct FieldEdit {
  bool changed = false;      // the user changed the text in this frame
  bool deactivated = false;  // the field let go of the keyboard in this frame
  bool active = false;
};

// Takes the field's text after the user's edits and returns what the field shows from now on.
using AcceptText = std::function<std::string(std::string)>;

// `id` is the toolkit's label ("##name" for none); the field is noted in the item log under it.
FieldEdit text_field(const char* id, std::string_view value, const FieldLook& look, const AcceptText& accept);

}  // namespace orvexa::ui
