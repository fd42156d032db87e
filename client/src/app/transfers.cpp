#include "app/app.hpp"
#include "app/selection.hpp"
#include "local_fs/local_fs.hpp"
#include "platform/platform.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace orvexa::app {
namespace {

namespace fs = std::filesystem;

// The last component of a local path; "dir/" gives "dir", a root gives none.
std::optional<std::string> last_component(const fs::path& p) {
  fs::path name = p.filename();
  if (name.empty() && p.has_relative_path()) name = p.parent_path().filename();
  if (name.empty()) return std::nullopt;
  return text::path_to_utf8(name);
}

// "/", "C:\" and the like: a whole drive, never uploaded by a paste or a drop.
bool is_root(const fs::path& p) { return !p.empty() && !p.has_relative_path(); }

}  // namespace

void OrvexaApp::enqueue_download(const RemotePath& remote, bool is_dir, const fs::path& local) {
  if (!logged_in) {
    push_toast("Not connected to server", ToastKind::Error);
    return;
  }
  const std::string name = remote_path::remote_file_name(remote).value_or("download");
  const std::uint64_t id = next_transfer_id++;
  net::TransferControl control;
  transfers.emplace(id, TransferItem{is_dir ? name + "/" : name, remote, local, net::TransferState::running(), control,
                                     0, 0, 0.0, true});
  drawer_open = true;
  backend->start_download(id, remote, is_dir, local, control);
}

void OrvexaApp::copy_local_paths_to_remote(const std::vector<fs::path>& paths, const RemotePath& remote_folder) {
  if (paths.empty()) return;
  for (const fs::path& path : paths) {
    if (!logged_in) {
      push_toast("Not connected to server", ToastKind::Error);
      continue;
    }
    if (is_root(path)) {
      push_toast(fmt::format("Refusing to upload a whole drive: {}", text::path_to_utf8(path)), ToastKind::Error);
      continue;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
      push_toast(fmt::format("Local path not found: {}", text::path_to_utf8(path)), ToastKind::Error);
      continue;
    }
    const std::string name = last_component(path).value_or("upload");
    const RemotePath target = remote_path::join_remote(remote_folder, name);
    std::uint64_t total = 0;
    if (fs::is_regular_file(status)) {
      const auto size = fs::file_size(path, ec);
      total = ec ? 0 : size;
    }
    const std::uint64_t id = next_transfer_id++;
    net::TransferControl control;
    const bool is_dir = fs::is_directory(status);
    transfers.emplace(id, TransferItem{is_dir ? name + "/" : name, target, path, net::TransferState::running(), control,
                                       0, total, 0.0, false});
    drawer_open = true;
    backend->start_upload(id, path, target, control);
  }
  push_toast(fmt::format("Uploading {} item(s) → {}", paths.size(), remote_folder.str()), ToastKind::Info);
}

void OrvexaApp::copy_remote_items_to_local(const std::vector<ClipboardItem>& items, const fs::path& local_folder) {
  if (items.empty()) return;
  for (const ClipboardItem& item : items) {
    const auto* remote = std::get_if<RemotePath>(&item.path);
    if (!remote) continue;
    // A name from the server is joined only when it is one plain file name.
    auto target = local_fs::local_download_target(local_folder, remote_path::remote_file_name(*remote).value_or("download"));
    if (!target) {
      push_toast(fmt::format("{:#}", target.error()), ToastKind::Error);
      continue;
    }
    enqueue_download(*remote, item.is_dir, *target);
  }
  push_toast(fmt::format("Downloading {} item(s) → {}", items.size(), text::path_to_utf8(local_folder)), ToastKind::Info);
}

fs::path OrvexaApp::default_download_target_dir() const {
  if (!split_local_pane) {
    if (auto downloads = platform::downloads_dir()) return *downloads;
  }
  return local_dir;
}

void OrvexaApp::prompt_download_as_dialog(const FileEntry& entry) {
  backend->pick_download_destination(entry.path, entry.name, entry.kind == protocol::EntryKind::Directory,
                                     default_download_target_dir());
}

void OrvexaApp::prompt_upload_files_dialog() { backend->pick_upload_files(); }

void OrvexaApp::prompt_upload_folder_dialog() { backend->pick_upload_folder(); }

std::size_t OrvexaApp::active_transfer_count() const {
  return static_cast<std::size_t>(std::count_if(transfers.begin(), transfers.end(), [](const auto& kv) {
    const auto k = kv.second.state.kind();
    return k == net::TransferState::Kind::Running || k == net::TransferState::Kind::Paused;
  }));
}

}  // namespace orvexa::app
