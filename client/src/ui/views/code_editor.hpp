#pragma once
// A multi-line text field whose text is shown in syntax colours. The toolkit's own field does
// the editing (caret, selection, scrolling, undo) with its text made transparent; the coloured
// text is painted over it at the same positions, for the visible lines only.

#include "syntax/language.hpp"

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::ui {

struct CodeEditorLook {
  syntax::Language language = syntax::Language::PlainText;
  bool dark = true;
  bool read_only = false;
};

// Draws the field `label` (its id, also the id of its scroll state) showing `text` at `size`, in
// the current font; `revision` changes whenever the text does, so the field copies it only
// then. Returns the new text in a frame in which the user changed it.
std::optional<std::string> code_editor(const char* label, std::string_view text, std::uint64_t revision,
                                       const CodeEditorLook& look, ImVec2 size);

}  // namespace orvexa::ui
