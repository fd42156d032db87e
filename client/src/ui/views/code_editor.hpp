#pragma once
// The editor's multi-line code field, drawn in syntax colours. It does its own caret,
// selection, undo, clipboard and scrolling over a line index kept edit by edit, so a frame
// costs what the visible lines cost, whatever the size of the text; the toolkit's own field
// passes over the whole text every frame it is edited. The text stays with its owner and
// changes only through the owner's edit operation (see CodeText).

#include "syntax/language.hpp"
#include "ui/code_field/code_edit_session.hpp"

#include <imgui.h>

namespace orvexa::ui {

struct CodeEditorLook {
  syntax::Language language = syntax::Language::PlainText;
  bool dark = true;
};

// Draws the field `label` (its id, also the id of its scroll state) showing `text` at `size`,
// in the current font.
void code_editor(const char* label, const CodeText& text, const CodeEditorLook& look, ImVec2 size);

}  // namespace orvexa::ui
