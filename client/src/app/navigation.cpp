// Navigation and history of both panes, the path editor, the server search, and opening
// remote items. Navigations only send requests: the folder, its rows and its address text
// change when the listing arrives (events.cpp for the remote pane, local_work.cpp for the
// local one).

#include "app/app.hpp"
#include "text/path_text.hpp"

#include "platform/native_fs.hpp"
#include "text/utf8.hpp"
#include "remote_path/remote_path.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvexa::app {
namespace {

// The folder above `dir`; none at a root, which is its own parent (a drive root by its
// components).
std::optional<std::filesystem::path> local_parent(const std::filesystem::path& dir) {
  auto parent = dir.parent_path();
  if (parent.empty() || std::equal(parent.begin(), parent.end(), dir.begin(), dir.end())) return std::nullopt;
  return parent;
}

}  // namespace

void OrvexaApp::request_main_listing(const RemotePath& path) {
  listing_.newest = ++listing_.issued;
  listing_.path = path;
  backend_->list_dir(path, s_.view.show_hidden, std::nullopt, listing_.newest);
}

void OrvexaApp::relist_main_pane() {
  // A re-list of the folder being left would be dropped for the navigation's answer, or
  // would win over it; the folder on its way is listed again instead, with today's flags.
  request_main_listing(listing_.newest != 0 ? RemotePath(listing_.path) : s_.remote.dir);
}

void OrvexaApp::navigate_to(const RemotePath& path, History history) {
  if (!s_.sign_in.logged_in) return;
  RemotePane& pane = s_.remote;
  if (history == History::Push && path != pane.dir) {
    pane.back.push_back(pane.dir);
    pane.forward.clear();
  }
  s_.search.search_mode = false;
  s_.search.searching = false;
  pane.selection.clear();
  pane.anchor.reset();
  pane.nav_loading = true;
  s_.editors.active.reset();
  backend_->fetch_disk_usage(path);
  request_main_listing(path);
}

void OrvexaApp::navigate_local(const std::filesystem::path& path, History history) {
  request_local_listing(path, history, LocalListingKind::Navigation);
}

void OrvexaApp::open_folder(PaneSide side, const PanePath& folder) {
  set_active_pane(side);
  if (const auto* remote = std::get_if<RemotePath>(&folder)) {
    navigate_to(*remote, History::Push);
  } else {
    navigate_local(std::get<std::filesystem::path>(folder), History::Push);
  }
}

void OrvexaApp::go_back(PaneSide side) {
  with_pane(side, [&](auto& pane) { step_through_history(pane, pane.back, pane.forward); });
}

void OrvexaApp::go_forward(PaneSide side) {
  with_pane(side, [&](auto& pane) { step_through_history(pane, pane.forward, pane.back); });
}

template <class Path>
void OrvexaApp::step_through_history(Pane<Path>& pane, std::vector<Path>& from, std::vector<Path>& to) {
  if (from.empty()) return;
  Path target = std::move(from.back());
  from.pop_back();
  to.push_back(pane.dir);
  if constexpr (std::is_same_v<Path, RemotePath>) {
    navigate_to(target, History::Keep);
  } else {
    navigate_local(target, History::Keep);
  }
}

void OrvexaApp::go_up(PaneSide side) {
  if (side == PaneSide::Remote) {
    const RemotePath& dir = s_.remote.dir;
    const auto parent = remote_path::remote_parent(dir);
    if (parent && remote_path::remote_starts_with(*parent, s_.session.remote_root) && *parent != dir) {
      navigate_to(*parent, History::Push);
    }
    return;
  }
  if (const auto parent = local_parent(s_.local.dir)) navigate_local(*parent, History::Push);
}

void OrvexaApp::refresh(PaneSide side) {
  if (side == PaneSide::Local) {
    // A navigation on its way is asked again, so its answer still arrives.
    if (local_listing_.newest != 0 && local_listing_.kind == LocalListingKind::Navigation) {
      request_local_listing(local_listing_.path, local_listing_.history, LocalListingKind::Navigation);
    } else {
      request_local_listing(s_.local.dir, History::Keep, LocalListingKind::Refresh);
    }
    return;
  }
  if (!s_.sign_in.logged_in) return;
  s_.remote.nav_loading = true;
  s_.remote.list_loading = true;
  relist_main_pane();
}

void OrvexaApp::silent_refresh_remote() {
  if (!s_.sign_in.logged_in || s_.remote.list_loading) return;
  s_.remote.list_loading = true;
  relist_main_pane();
}

void OrvexaApp::start_path_edit(PaneSide side) {
  if (side == PaneSide::Remote) {
    s_.remote.editing_path = true;
    s_.remote.path_text = remote_path::to_posix_string(s_.remote.dir);
  } else {
    s_.local.editing_path = true;
    s_.local.path_text = text::path_to_utf8(s_.local.dir);
  }
}

void OrvexaApp::commit_path_edit(PaneSide side) {
  if (side == PaneSide::Remote) {
    s_.remote.editing_path = false;
    navigate_to(remote_path::normalize_remote_input(s_.remote.path_text), History::Push);
  } else {
    s_.local.editing_path = false;
    const std::string_view typed = text::trim_white_space(s_.local.path_text);
    navigate_local(text::utf8_to_path(typed), History::Push);
  }
}

void OrvexaApp::cancel_path_edit(PaneSide side) {
  with_pane(side, [](auto& pane) { pane.editing_path = false; });
}

void OrvexaApp::start_search() {
  std::string query(text::trim_white_space(s_.search.filter_text));
  if (!s_.sign_in.logged_in || query.empty()) return;
  s_.search.searching = true;
  s_.search.search_query = query;
  backend_->search(s_.remote.dir, std::move(query));
}

void OrvexaApp::leave_search() {
  Search& search = s_.search;
  search.filter_text.clear();
  search.search_mode = false;
  search.searching = false;
  search.search_results.clear();
}

void OrvexaApp::toggle_live_refresh() {
  LiveWatch& watch = s_.watch;
  watch.live_refresh = !watch.live_refresh;
  if (watch.live_refresh) {
    backend_->watch_dir(s_.remote.dir);
    silent_refresh_remote();
  } else {
    backend_->stop_watch();
    watch.watched_dir.reset();
    watch.refresh_pending = false;
  }
}

bool opens_as_folder(const FileEntry& entry) {
  if (entry.kind == protocol::EntryKind::Symlink && entry.symlink_target) {
    // A link's target with an extension is taken for a file; otherwise the link's own path is listed.
    return !entry.symlink_target->to_native().has_extension();
  }
  return entry.kind == protocol::EntryKind::Directory;
}

void OrvexaApp::open_remote_entry(const FileEntry& entry) {
  if (opens_as_folder(entry)) {
    navigate_to(entry.path, History::Push);
  } else {
    open_in_editor(entry);
  }
}

void OrvexaApp::open_in_editor(const FileEntry& entry) {
  const bool open = find_editor(entry.path) != nullptr;
  s_.editors.active = entry.path;
  if (open) return;
  EditorTab tab;
  tab.path = entry.path;
  tab.name = entry.name;
  tab.size = entry.size;
  tab.loading = true;
  tab.language = syntax::from_path(entry.path.str());
  s_.editors.tabs.push_back(std::move(tab));
  backend_->open_file_for_edit(entry.path, EDIT_READ_LIMIT);
}

void OrvexaApp::open_properties(const PanePath& path) {
  modal::Properties dialog;
  dialog.path = path;
  s_.overlays.modal = std::move(dialog);
  refresh_properties();
}

}  // namespace orvexa::app
