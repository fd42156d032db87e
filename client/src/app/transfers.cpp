/*
 * Starts, steers and counts file transfers between the local disk and the server. Uploads take two
 * steps: the paths go to the backend to be checked, and start_uploads queues what the check
 * reports. Downloads are queued directly, for single items or for a clipboard's remote ones. Each
 * queued transfer takes the next id, gets a row in the shared list and is started in the backend
 * under that id. Pausing and cancelling go through the control kept in the row.
 */
#include "app/app.hpp"
#include "app/selection.hpp"
#include "local_fs/local_fs.hpp"
#include "platform/platform.hpp"
#include "remote_path/remote_path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace orvexa::app {
namespace {

namespace fs = std::filesystem;

// Used for messages and for an upload's remote name; the disk work keeps the native path itself.
std::string lossy(const fs::path& p) { return display_text(PanePath(p)); }

// The name an item is uploaded under: the last component of the path it names, so "dir/"
// and "dir/." give "dir", and "dir/sub/.." gives "dir"; a root gives none.
std::optional<std::string> last_component(const fs::path& p) {
  // This works on the text alone and follows no links. "dir/." and "dir/sub/.." both become
  // "dir/", whose file name is empty, so the name is taken from the parent path. The relative-path
  // test keeps a root out of that step.
  const fs::path normal = p.lexically_normal();
  fs::path name = normal.filename();
  if (name.empty() && normal.has_relative_path()) name = normal.parent_path().filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return lossy(name);
}

// "/", "C:\" and the like, also when written "C:\x\..": a whole drive, never uploaded by a
// paste or a drop.
bool is_root(const fs::path& p) {
  // "/x/.." shortens to "/", which has a root but nothing after it. An empty path is not a root.
  const fs::path normal = p.lexically_normal();
  return !normal.empty() && !normal.has_relative_path();
}

using Source = net::UploadSource;

}  // namespace

void OrvexaApp::enqueue_download(const RemotePath& remote, bool is_dir, const fs::path& local) {
  if (!s_.sign_in.logged_in) {
    push_toast("Not connected to server", ToastKind::Error);
    return;
  }
  const std::string name = remote_path::remote_file_name(remote).value_or("download");
  Transfers& transfers = s_.transfers;
  // Ids only count up and are shared by downloads and uploads, so the two never collide in the
  // list.
  const std::uint64_t id = transfers.next_id++;
  net::TransferControl control;
  s_.seen_characters.add(lossy(local));
  // The row is in place before the backend starts, so the id is already known when anything is
  // reported for it. The sizes start at 0, whereas an upload can already give the size found by
  // the check.
  transfers.items.emplace(id, TransferItem{is_dir ? name + "/" : name, remote, local, net::TransferState::running(),
                                           control, 0, 0, 0.0, true});
  transfers.drawer_open = true;
  backend_->start_download(id, remote, is_dir, local, control);
}

void OrvexaApp::copy_local_paths_to_remote(const std::vector<fs::path>& paths, const RemotePath& remote_folder) {
  if (paths.empty()) return;
  // Nothing is queued yet: what each path is, or whether it exists, is for the check to tell.
  backend_->check_upload_sources(paths, remote_folder);
}

void OrvexaApp::start_uploads(net::BackendEvent::UploadSourcesChecked& e) {
  if (e.sources.empty()) return;
  Transfers& transfers = s_.transfers;
  for (const Source& source : e.sources) {
    // Tested here, when the checked sources arrive, because the session may have ended since the
    // paths were sent off.
    if (!s_.sign_in.logged_in) {
      push_toast("Not connected to server", ToastKind::Error);
      continue;
    }
    // One refused source is reported and skipped, and the rest still go ahead.
    if (is_root(source.path)) {
      push_toast(fmt::format("Refusing to upload a whole drive: {}", lossy(source.path)), ToastKind::Error);
      continue;
    }
    if (source.kind == Source::Kind::Missing) {
      push_toast(fmt::format("Local path not found: {}", lossy(source.path)), ToastKind::Error);
      continue;
    }
    // A path such as ".." names no item of its own, so the upload is called "upload".
    const std::string name = last_component(source.path).value_or("upload");
    const RemotePath target = remote_path::join_remote(e.folder, name);
    const std::uint64_t id = transfers.next_id++;
    net::TransferControl control;
    const bool is_dir = source.kind == Source::Kind::Folder;
    s_.seen_characters.add(lossy(source.path));
    transfers.items.emplace(id, TransferItem{is_dir ? name + "/" : name, target, source.path,
                                             net::TransferState::running(), control, 0, source.size, 0.0, false});
    transfers.drawer_open = true;
    backend_->start_upload(id, source.path, target, control);
  }
  push_toast(fmt::format("Uploading {} item(s) → {}", e.sources.size(), e.folder.str()), ToastKind::Info);
}

void OrvexaApp::copy_remote_items_to_local(const std::vector<ClipboardItem>& items, const fs::path& local_folder) {
  if (items.empty()) return;
  for (const ClipboardItem& item : items) {
    const auto* remote = std::get_if<RemotePath>(&item.path);
    // Local items in the list have nothing to download and are passed over without a message.
    if (!remote) continue;
    // A name from the server is joined only when it is one plain file name.
    auto target = local_fs::local_download_target(local_folder, remote_path::remote_file_name(*remote).value_or("download"));
    if (!target) {
      push_toast(fmt::format("{:#}", target.error()), ToastKind::Error);
      continue;
    }
    // The target has passed the name check by now; a refused name was reported above and its item
    // skipped.
    enqueue_download(*remote, item.is_dir, *target);
  }
  push_toast(fmt::format("Downloading {} item(s) → {}", items.size(), lossy(local_folder)), ToastKind::Info);
}

fs::path OrvexaApp::default_download_target_dir() const {
  // With only the remote pane on screen the local folder is not visible, so the user's downloads
  // folder is preferred. If that is unknown, or both panes are shown, the local pane's folder is
  // used.
  if (!s_.view.split_local_pane) {
    if (auto downloads = platform::downloads_dir()) return *downloads;
  }
  return s_.local.dir;
}

void OrvexaApp::prompt_download_as_dialog(const FileEntry& entry) {
  backend_->pick_download_destination(entry.path, entry.name, entry.kind == protocol::EntryKind::Directory,
                                      default_download_target_dir());
}

void OrvexaApp::prompt_upload_files_dialog() { backend_->pick_upload_files(); }

void OrvexaApp::prompt_upload_folder_dialog() { backend_->pick_upload_folder(); }

std::size_t OrvexaApp::active_transfer_count() const {
  const auto& items = s_.transfers.items;
  return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const auto& kv) {
    // A paused transfer still counts as active, since it can be resumed.
    const auto k = kv.second.state.kind();
    return k == net::TransferState::Kind::Running || k == net::TransferState::Kind::Paused;
  }));
}

void OrvexaApp::toggle_transfer_pause(std::uint64_t id) {
  // An id no longer in the list is ignored; its row may have been cleared meanwhile.
  if (const auto item = s_.transfers.items.find(id); item != s_.transfers.items.end()) item->second.control.toggle_pause();
}

void OrvexaApp::cancel_transfer(std::uint64_t id) {
  // This only signals the control. The row stays in the list, and clear_finished_transfers takes
  // it once its state is final.
  if (const auto item = s_.transfers.items.find(id); item != s_.transfers.items.end()) item->second.control.cancel();
}

void OrvexaApp::clear_finished_transfers() {
  // Unfinished rows must stay, because they hold the control through which a transfer is paused or
  // cancelled.
  std::erase_if(s_.transfers.items, [](const auto& kv) { return kv.second.state.is_final(); });
}

}  // namespace orvexa::app
