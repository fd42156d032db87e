// Keyboard shortcuts, read from the frame's input: at most one action per frame, the first
// of the checks below that applies.

#include "app/app.hpp"
#include "app/selection.hpp"
#include "text/path_text.hpp"

#include "platform/native_fs.hpp"
#include "remote_path/remote_path.hpp"

#include <algorithm>

namespace orvexa::app {
namespace {

// A remote selection holds remote paths and a local one holds native paths, so a local row is
// converted before the lookup. Select-all below inserts with the same conversion; the two must
// agree or rows would not be found.
bool selected(const AppState& s, PaneSide side, const FileEntry& row) {
  if (side == PaneSide::Remote) return s.remote.selection.contains(row.path);
  return s.local.selection.contains(row.path.to_native());
}

// The selected rows that are shown, in row order: the keys act on what the user sees.
std::vector<const FileEntry*> shown_selection(const AppState& s, PaneSide side, const ShownRows& rows) {
  // The pointers lead into `rows`, so they hold only while that list stays unchanged.
  std::vector<const FileEntry*> out;
  for (const auto& row : rows) {
    if (selected(s, side, row)) out.push_back(&row);
  }
  return out;
}

// A remote path with no file name gives empty text.
std::string last_component(const PanePath& path) {
  if (const auto* remote = std::get_if<RemotePath>(&path)) return remote_path::remote_file_name(*remote).value_or("");
  return text::path_to_utf8(std::get<std::filesystem::path>(path).filename());
}

}  // namespace

// With the local pane hidden, the keys act on the remote pane even if `active_pane` still says
// Local.
PaneSide OrvexaApp::target_pane() const { return s_.view.split_local_pane ? s_.view.active_pane : PaneSide::Remote; }

// Escape closes one layer per press, the context menu before the modal. An open modal then
// swallows the other keys. Saving is checked ahead of the text-field test, so it works while
// typing in an editor, and its key is used up even when no editor is active.
void OrvexaApp::handle_shortcuts(const FrameInput& input) {
  const auto& mods = input.modifiers;
  Overlays& overlays = s_.overlays;
  if (input.key(key::Escape) && overlays.context_menu) {
    overlays.context_menu.reset();
    return;
  }
  if (input.key(key::Escape) && overlays.modal) {
    overlays.modal.reset();
    return;
  }
  if (overlays.modal) return;
  if (mods.command && input.key(key::S)) {
    if (s_.editors.active) save_editor_tab(*s_.editors.active);
    return;
  }
  // Backspace, Delete and the letter keys belong to a focused text field, and with an editor
  // active the panes are not shown.
  if (input.text_field_focused || s_.editors.active) return;

  const PaneSide target = target_pane();
  // Pasted text naming local items copies them; text naming none pastes the window's own
  // clipboard instead. Only the disk can tell which, so that waits for its answer.
  std::string pasted;
  // Each text is closed by a newline, so "a" and "b" become "a\nb\n" and their lines never run
  // together.
  for (const auto& text : input.pasted_texts) pasted += text + "\n";
  const bool paste_waits = !input.pasted_texts.empty();
  if (paste_waits) {
    // Both the active pane and the target are kept as they are now, because they can differ when
    // the panes are not split and can change before the answer. The entry is stored under the id
    // that the request carries.
    const std::uint64_t id = next_local_op_++;
    pastes_[id] = PendingPaste{s_.view.active_pane, target};
    backend_->read_pasted_paths(id, std::move(pasted));
  }

  const auto& target_rows = target == PaneSide::Remote ? s_.remote.rows : s_.local.rows;
  if (mods.command) {
    if (input.key(key::H)) {
      toggle_show_hidden();
      return;
    }
    if (input.key(key::L)) {
      start_path_edit(target);
      return;
    }
    if (input.key(key::A)) {
      if (target == PaneSide::Remote) {
        // The shown rows replace the selection, so a selected row that the filter hides is dropped
        // from it.
        s_.remote.selection.clear();
        for (const auto& row : target_rows) s_.remote.selection.insert(row.path);
      } else {
        s_.local.selection.clear();
        for (const auto& row : target_rows) s_.local.selection.insert(row.path.to_native());
      }
      return;
    }
    if (input.key(key::C)) {
      copy_selection_to_clipboard(target, ClipboardOp::Copy);
      return;
    }
    if (input.key(key::X)) {
      copy_selection_to_clipboard(target, ClipboardOp::Cut);
      return;
    }
    if (input.key(key::V)) {
      // When the frame brought pasted text, the request above already stands for this press;
      // pasting here as well would act twice.
      if (!paste_waits) paste_into_pane(target);
      return;
    }
  }

  // A command key matched by none of the checks above falls through to the plain keys from here
  // on.
  if (input.key(key::F5)) {
    refresh(PaneSide::Remote);
    refresh(PaneSide::Local);
    return;
  }
  const auto chosen = shown_selection(s_, target, target_rows);
  if (input.key(key::F2)) {
    if (chosen.size() == 1) {
      PanePath path = pane_path(target, *chosen[0]);
      std::string name = last_component(path);
      open_rename_dialog(path, std::move(name));
    }
    return;
  }
  if (input.key(key::Delete)) {
    if (chosen.empty()) return;
    // Only remote items go to the trash, and only without Shift. Local items take the delete
    // dialog with or without it.
    if (target == PaneSide::Remote && !mods.shift) {
      std::vector<RemotePath> paths;
      for (const auto* row : chosen) paths.push_back(row->path);
      trash_items(std::move(paths));
      return;
    }
    std::vector<PanePath> paths;
    for (const auto* row : chosen) paths.push_back(pane_path(target, *row));
    open_delete_dialog(std::move(paths), target);
    return;
  }
  if (input.key(key::Backspace)) {
    go_up(target);
    return;
  }
  const bool enter = input.key(key::Enter) || input.key(key::KeypadEnter);
  // Every Alt combination ends here, so Alt+Enter shows properties and never opens a row. With
  // several rows chosen the first in row order is used, with none the pane's folder.
  if (mods.alt) {
    if (input.key(key::Left)) {
      go_back(target);
      return;
    }
    if (input.key(key::Right)) {
      go_forward(target);
      return;
    }
    if (enter) {
      if (!chosen.empty()) {
        open_properties(pane_path(target, *chosen[0]));
      } else if (target == PaneSide::Remote) {
        open_properties(s_.remote.dir);
      } else {
        open_properties(s_.local.dir);
      }
    }
    return;
  }
  const std::size_t selection_size =
      target == PaneSide::Remote ? s_.remote.selection.size() : s_.local.selection.size();
  // The selection also counts rows that are not shown. With two selected and one of them filtered
  // out the sizes are 2 and 1, and nothing opens, though only one selected row is visible.
  if (enter && selection_size == 1 && chosen.size() == 1) {
    const FileEntry& row = *chosen[0];
    if (target == PaneSide::Remote) {
      // A remote row of any kind is handed on, while on the local side Enter acts on directories
      // alone.
      open_remote_entry(row);
    } else if (row.kind == protocol::EntryKind::Directory) {
      navigate_local(row.path.to_native(), History::Push);
    }
  }
}

}  // namespace orvexa::app
