// Keyboard shortcuts, read from the frame's input: at most one action per frame, the first
// of the checks below that applies.

#include "app/app.hpp"

#include "local_fs/local_fs.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvexa::app {
namespace {

// A row's path in its pane's own form.
PanePath row_path(const FileEntry& row, PaneSide side) {
  if (side == PaneSide::Remote) return row.path;
  return row.path.to_native();
}

bool selected(const OrvexaApp& app, PaneSide side, const FileEntry& row) {
  if (side == PaneSide::Remote) return app.remote_selection.contains(row.path);
  return app.local_selection.contains(row.path.to_native());
}

// The selected rows that are shown, in row order: the keys act on what the user sees.
std::vector<const FileEntry*> shown_selection(const OrvexaApp& app, PaneSide side, const ShownRows& rows) {
  std::vector<const FileEntry*> out;
  for (const auto& row : rows) {
    if (selected(app, side, row)) out.push_back(&row);
  }
  return out;
}

std::string last_component(const PanePath& path) {
  if (const auto* remote = std::get_if<RemotePath>(&path)) return remote_path::remote_file_name(*remote).value_or("");
  return text::path_to_utf8(std::get<std::filesystem::path>(path).filename());
}

}  // namespace

PaneSide OrvexaApp::target_pane() const { return split_local_pane ? active_pane : PaneSide::Remote; }

void OrvexaApp::handle_shortcuts(const FrameInput& input, const FrameRows& rows) {
  const auto& mods = input.modifiers;
  if (input.key(key::Escape) && context_menu) {
    context_menu.reset();
    return;
  }
  if (input.key(key::Escape) && modal) {
    modal.reset();
    return;
  }
  if (modal) return;
  if (mods.command && input.key(key::S)) {
    if (active_editor) save_editor_tab(*active_editor);
    return;
  }
  if (input.text_field_focused || active_editor) return;

  for (const auto& text : input.pasted_texts) {
    auto paths = local_fs::parse_pasted_local_paths(text);
    if (paths.empty()) continue;
    if (active_pane == PaneSide::Remote) {
      copy_local_paths_to_remote(paths, remote_dir);
    } else if (auto copied = local_fs::copy_local_items(paths, local_dir)) {
      push_toast(fmt::format("Copied {} local item(s)", *copied), ToastKind::Info);
      refresh_local_dir();
    }
    return;
  }

  const PaneSide target = target_pane();
  const auto& target_rows = rows.of(target);
  if (mods.command) {
    if (input.key(key::H)) {
      show_hidden = !show_hidden;
      refresh_current_dir();
      refresh_local_dir();
      return;
    }
    if (input.key(key::L)) {
      if (target == PaneSide::Remote) {
        editing_remote_path = true;
        remote_path_text = remote_path::to_posix_string(remote_dir);
      } else {
        editing_local_path = true;
        local_path_text = text::path_to_utf8(local_dir);
      }
      return;
    }
    if (input.key(key::A)) {
      if (target == PaneSide::Remote) {
        remote_selection.clear();
        for (const auto& row : target_rows) remote_selection.insert(row.path);
      } else {
        local_selection.clear();
        for (const auto& row : target_rows) local_selection.insert(row.path.to_native());
      }
      return;
    }
    if (input.key(key::C)) {
      copy_selection_to_clipboard(target, ClipboardOp::Copy, rows);
      return;
    }
    if (input.key(key::X)) {
      copy_selection_to_clipboard(target, ClipboardOp::Cut, rows);
      return;
    }
    if (input.key(key::V)) {
      paste_into_pane(target);
      return;
    }
  }

  if (input.key(key::F5)) {
    refresh_current_dir();
    refresh_local_dir();
    return;
  }
  const auto chosen = shown_selection(*this, target, target_rows);
  if (input.key(key::F2)) {
    if (chosen.size() == 1) {
      PanePath path = row_path(*chosen[0], target);
      std::string name = last_component(path);
      modal = modal::Rename{std::move(path), std::move(name)};
    }
    return;
  }
  if (input.key(key::Delete)) {
    if (chosen.empty()) return;
    if (target == PaneSide::Remote && !mods.shift) {
      std::vector<RemotePath> paths;
      for (const auto* row : chosen) paths.push_back(row->path);
      backend->delete_items(std::move(paths), true);
      remote_selection.clear();
      return;
    }
    std::vector<PanePath> paths;
    for (const auto* row : chosen) paths.push_back(row_path(*row, target));
    modal = modal::Delete{std::move(paths), target, true};
    return;
  }
  if (input.key(key::Backspace)) {
    target == PaneSide::Remote ? go_up() : local_go_up();
    return;
  }
  const bool enter = input.key(key::Enter) || input.key(key::KeypadEnter);
  if (mods.alt) {
    if (input.key(key::Left)) {
      target == PaneSide::Remote ? go_back() : local_go_back();
      return;
    }
    if (input.key(key::Right)) {
      target == PaneSide::Remote ? go_forward() : local_go_forward();
      return;
    }
    if (enter) {
      if (!chosen.empty()) {
        open_properties(row_path(*chosen[0], target));
      } else if (target == PaneSide::Remote) {
        open_properties(remote_dir);
      } else {
        open_properties(local_dir);
      }
    }
    return;
  }
  const std::size_t selection_size = target == PaneSide::Remote ? remote_selection.size() : local_selection.size();
  if (enter && selection_size == 1 && chosen.size() == 1) {
    const FileEntry& row = *chosen[0];
    if (target == PaneSide::Remote) {
      open_remote_entry(row);
    } else if (row.kind == protocol::EntryKind::Directory) {
      navigate_local(row.path.to_native(), History::Push);
    }
  }
}

}  // namespace orvexa::app
