#pragma once
// A multi-line text field whose text is shown in syntax colours. The toolkit's own field does
// the editing (caret, selection, scrolling, undo) with its text made transparent; the coloured
// text is painted over it at the same positions, for the visible lines only.

#include "syntax/language.hpp"

#include <imgui.h>

#include <string>

namespace orvexa::ui {

struct CodeEditorLook {
  syntax::Language language = syntax::Language::PlainText;
  bool dark = true;
  bool read_only = false;
};

// Draws the field `label` (its id, also the id of its scroll state) on `text` at `size`, in the
// current font. Returns true in a frame in which the text changed.
bool code_editor(const char* label, std::string& text, const CodeEditorLook& look, ImVec2 size);

}  // namespace orvexa::ui
