// Navigation and history of both panes, the server search, and opening remote items. Remote
// operations only send requests: the folder, its rows and its address text change when the
// listing arrives (events.cpp). Local ones list the folder at once.

#include "app/app.hpp"

#include "local_fs/local_fs.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvexa::app {
void OrvexaApp::request_main_listing(const RemotePath& path) {
  listing_.newest = ++listing_.issued;
  listing_.path = path;
  backend->list_dir(path, show_hidden, std::nullopt, listing_.newest);
}

void OrvexaApp::relist_main_pane() {
  // A re-list of the folder being left would be dropped for the navigation's answer, or
  // would win over it; the folder on its way is listed again instead, with today's flags.
  request_main_listing(listing_.newest != 0 ? RemotePath(listing_.path) : remote_dir);
}

void OrvexaApp::navigate_to(const RemotePath& path, History history) {
  if (!logged_in) return;
  if (history == History::Push && path != remote_dir) {
    remote_back.push_back(remote_dir);
    remote_forward.clear();
  }
  search_mode = false;
  searching = false;
  remote_selection.clear();
  remote_anchor.reset();
  nav_loading = true;
  active_editor.reset();
  backend->fetch_disk_usage(path);
  request_main_listing(path);
}

void OrvexaApp::go_back() {
  if (remote_back.empty()) return;
  RemotePath target = std::move(remote_back.back());
  remote_back.pop_back();
  remote_forward.push_back(remote_dir);
  navigate_to(target, History::Keep);
}

void OrvexaApp::go_forward() {
  if (remote_forward.empty()) return;
  RemotePath target = std::move(remote_forward.back());
  remote_forward.pop_back();
  remote_back.push_back(remote_dir);
  navigate_to(target, History::Keep);
}

void OrvexaApp::go_up() {
  const auto parent = remote_path::remote_parent(remote_dir);
  if (parent && remote_path::remote_starts_with(*parent, remote_root) && *parent != remote_dir) {
    navigate_to(*parent, History::Push);
  }
}

void OrvexaApp::refresh_current_dir() {
  if (!logged_in) return;
  nav_loading = true;
  list_loading = true;
  relist_main_pane();
}

void OrvexaApp::silent_refresh_remote() {
  if (!logged_in || list_loading) return;
  list_loading = true;
  relist_main_pane();
}

void OrvexaApp::start_search() {
  std::string query(text::trim_white_space(filter_text));
  if (!logged_in || query.empty()) return;
  searching = true;
  search_query = query;
  backend->search(remote_dir, std::move(query));
}

void OrvexaApp::leave_search() {
  filter_text.clear();
  search_mode = false;
  searching = false;
  search_results.clear();
}

void OrvexaApp::open_remote_entry(const FileEntry& entry) {
  if (entry.kind == protocol::EntryKind::Symlink && entry.symlink_target) {
    // A link's target with an extension is taken for a file; the link's own path is listed.
    if (entry.symlink_target->to_native().has_extension()) {
      open_in_editor(entry);
    } else {
      navigate_to(entry.path, History::Push);
    }
    return;
  }
  if (entry.kind == protocol::EntryKind::Directory) {
    navigate_to(entry.path, History::Push);
  } else {
    open_in_editor(entry);
  }
}

void OrvexaApp::open_in_editor(const FileEntry& entry) {
  const bool open = std::any_of(editor_tabs.begin(), editor_tabs.end(),
                                [&](const EditorTab& tab) { return tab.path == entry.path; });
  active_editor = entry.path;
  if (open) return;
  EditorTab tab;
  tab.path = entry.path;
  tab.name = entry.name;
  tab.size = entry.size;
  tab.loading = true;
  tab.language = syntax::from_path(entry.path.str());
  editor_tabs.push_back(std::move(tab));
  backend->open_file_for_edit(entry.path, EDIT_READ_LIMIT);
}

void OrvexaApp::open_properties(const PanePath& path) {
  modal::Properties dialog;
  dialog.path = path;
  modal = std::move(dialog);
  if (const auto* remote = std::get_if<RemotePath>(&path)) {
    backend->fetch_remote_properties(*remote);
  } else {
    backend->fetch_local_properties(std::get<std::filesystem::path>(path));
  }
}

void OrvexaApp::navigate_local(const std::filesystem::path& path, History history) {
  auto listing = local_fs::list_local_dir(path, show_hidden);
  if (!listing) {
    push_toast(fmt::format("Local open failed: {:#}", listing.error()), ToastKind::Error);
    return;
  }
  if (history == History::Push && listing->dir != local_dir) {
    local_back.push_back(local_dir);
    local_forward.clear();
  }
  local_dir = std::move(listing->dir);
  local_path_text = text::path_to_utf8(local_dir);
  local_entries = std::move(listing->entries);
  local_selection.clear();
  local_anchor.reset();
}

void OrvexaApp::local_go_back() {
  if (local_back.empty()) return;
  std::filesystem::path target = std::move(local_back.back());
  local_back.pop_back();
  local_forward.push_back(local_dir);
  navigate_local(target, History::Keep);
}

void OrvexaApp::local_go_forward() {
  if (local_forward.empty()) return;
  std::filesystem::path target = std::move(local_forward.back());
  local_forward.pop_back();
  local_back.push_back(local_dir);
  navigate_local(target, History::Keep);
}

void OrvexaApp::local_go_up() {
  const auto parent = local_dir.parent_path();
  // A root is its own parent (a drive root by its components).
  if (parent.empty() || std::equal(parent.begin(), parent.end(), local_dir.begin(), local_dir.end())) return;
  navigate_local(parent, History::Push);
}

void OrvexaApp::refresh_local_dir() {
  auto listing = local_fs::list_local_dir(local_dir, show_hidden);
  if (!listing) return;
  local_dir = std::move(listing->dir);
  local_entries = std::move(listing->entries);
}

}  // namespace orvexa::app
