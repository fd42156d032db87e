// Backend event handling: the one place where results of background work reach the state,
// and the time-based steps that follow each frame's events.

#include "app/app.hpp"
#include "app/toasts.hpp"

#include "platform/native_fs.hpp"
#include "remote_path/remote_path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace orvexa::app {
namespace {

using Event = net::BackendEvent;

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::vector<FileEntry> folders_of(const std::vector<FileEntry>& entries) {
  std::vector<FileEntry> out;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(out),
               [](const FileEntry& e) { return e.kind == protocol::EntryKind::Directory; });
  return out;
}

// Events name local items by their native text, as FileEntry does.
PanePath pane_path_of(const RemotePath& path, bool remote) {
  if (remote) return path;
  return path.to_native();
}

// A path whose file name is text starting with "."; a side that is absent counts as hidden.
bool hidden_path(const std::optional<RemotePath>& path) {
  if (!path) return true;
  const auto name = remote_path::remote_file_name(*path);
  return name && name->starts_with('.');
}

// `now + seconds`, saturating at the clock's end instead of overflowing.
Clock::time_point after_seconds(Clock::time_point now, std::uint64_t seconds) {
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  if (seconds >= static_cast<std::uint64_t>(room.count())) return Clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

std::vector<Bookmark> bookmarks_after_sign_in(const std::vector<Bookmark>& old, const std::string& user,
                                              const RemotePath& home, const RemotePath& root) {
  std::vector<Bookmark> out{{fmt::format("Home ({})", user), home, true},
                            {fmt::format("Root ({})", root.str()), root, true}};
  if (root == RemotePath("/")) {
    for (const char* p : {"/etc", "/var/www", "/tmp"}) out.push_back({p, RemotePath(p), true});
  }
  std::copy_if(old.begin(), old.end(), std::back_inserter(out), [](const Bookmark& b) { return !b.fixed; });
  return out;
}

}  // namespace

void OrvexaApp::process_backend_events() {
  if (backend) {
    for (auto& event : backend->drain_events()) apply_backend_event(std::move(event));
  }
  run_event_after_steps();
}

void OrvexaApp::apply_backend_event(net::BackendEvent event) {
  std::visit(
      Overloaded{
          [&](Event::LoginSucceeded& e) { apply_login_succeeded(e); },
          [&](Event::FingerprintPrompt& e) {
            connecting = false;
            login_error.reset();
            modal = modal::TrustServer{std::move(e.server_address), std::move(e.host), std::move(e.certs_dir),
                                       std::move(e.fingerprint)};
          },
          [&](Event::LoginFailed& e) {
            // Only a sign-in in flight can fail; a late failure of an earlier one neither
            // ends a newer attempt's outcome nor signs out a live connection.
            if (!connecting) return;
            logged_in = false;
            connecting = false;
            login_error = std::move(e.message);
            offer_cert_reset = e.cert_mismatch;
            attempts_remaining = e.attempts_remaining;
            if (e.retry_after_secs) lockout_until = after_seconds(now(), *e.retry_after_secs);
          },
          [&](Event::Disconnected& e) {
            logged_in = false;
            connecting = false;
            watched_dir.reset();
            remote_entries.clear();
            listing_.newest = 0;
            const auto kind = e.cause == net::DisconnectCause::Lost ? ToastKind::Error : ToastKind::Info;
            if (!e.message.empty()) push_toast(std::move(e.message), kind);
          },
          [&](Event::DirListed& e) { apply_dir_listed(e); },
          [&](Event::SearchResults& e) {
            // Results of a search that was left or replaced, or that arrive signed out, are dropped.
            if (!logged_in || !searching || e.query != search_query) return;
            search_mode = true;
            searching = false;
            push_toast(fmt::format("Found {} result(s) for '{}'", e.entries.size(), e.query), ToastKind::Info);
            search_results = std::move(e.entries);
          },
          [&](Event::RemoteOpDone& e) {
            push_toast(std::move(e.message), ToastKind::Info);
            if (e.refresh && logged_in && !list_loading) {
              list_loading = true;
              relist_main_pane();
            }
          },
          [&](Event::FileLoaded& e) {
            // Only into a tab still waiting for this file, so a late reply never replaces edits.
            auto tab = std::find_if(editor_tabs.begin(), editor_tabs.end(),
                                    [&](const EditorTab& t) { return t.path == e.path && t.loading; });
            if (tab == editor_tabs.end()) return;
            tab->loading = false;
            tab->size = e.file_size;
            if (e.result) {
              tab->text = *e.result;
              tab->baseline = std::move(*e.result);
              tab->error.reset();
            } else {
              tab->error = fmt::format("{:#}", e.result.error());
            }
          },
          [&](Event::FileSaved& e) {
            editor_saved(e.path, e.bytes_written);
            push_toast(fmt::format("Saved {} ({})", remote_path::remote_file_name(e.path).value_or(""),
                                   protocol::format_size(e.bytes_written)),
                       ToastKind::Info);
          },
          [&](Event::WatchStarted& e) { watched_dir = std::move(e.path); },
          [&](Event::WatchNotification& e) { apply_watch_notification(e.event); },
          [&](Event::TransferProgress& e) {
            auto item = transfers.find(e.id);
            if (item == transfers.end()) return;
            item->second.done = e.done;
            if (e.total != 0) item->second.total = e.total;
            item->second.rate = e.rate;
            item->second.state = std::move(e.state);
          },
          [&](Event::UploadPathsPicked& e) { copy_local_paths_to_remote(e.paths, remote_dir); },
          [&](Event::DownloadDestPicked& e) { enqueue_download(e.remote_path, e.is_dir, e.local_path); },
          [&](Event::CertsDirPicked& e) { certs_dir = platform::path_text_lossy(e.path); },
          [&](Event::LocalOpDone& e) {
            push_toast(std::move(e.message), ToastKind::Info);
            refresh_local_dir();
          },
          [&](Event::PropertiesLoaded& e) {
            auto* dialog = modal ? std::get_if<modal::Properties>(&*modal) : nullptr;
            if (!dialog || dialog->path != pane_path_of(e.path, e.remote)) return;
            dialog->loading = false;
            if (e.result) {
              dialog->mode = e.result->permissions & 07777;
              dialog->octal_text = fmt::format("{:04o}", dialog->mode);
              dialog->properties = std::move(*e.result);
              dialog->error.reset();
            } else {
              dialog->error = fmt::format("{:#}", e.result.error());
            }
          },
          [&](Event::ChecksumComputed& e) {
            auto* dialog = modal ? std::get_if<modal::Properties>(&*modal) : nullptr;
            if (!dialog || dialog->path != pane_path_of(e.path, e.remote)) return;
            dialog->hashing = false;
            if (e.result) {
              dialog->checksum = std::pair{std::move(e.result->sha256), e.result->bytes_hashed};
              dialog->checksum_error.reset();
            } else {
              dialog->checksum_error = fmt::format("{:#}", e.result.error());
            }
          },
          [&](Event::DiskUsageLoaded& e) { disk_space = e.info; },
          [&](Event::Error& e) {
            // Sign-ins end with their own events, never with Error, so a sign-in in flight
            // stays in flight. A failed listing may be a tree node's: none keeps loading.
            nav_loading = false;
            list_loading = false;
            searching = false;
            tree_loading.clear();
            if (e.listing != 0 && e.listing == listing_.newest) listing_.newest = 0;
            if (e.message.starts_with(net::SAVE_FAILED_PREFIX)) editor_save_failed();
            push_toast(std::move(e.message), ToastKind::Error);
          },
      },
      event.value);
}

void OrvexaApp::apply_login_succeeded(net::BackendEvent::LoginSucceeded& e) {
  logged_in = true;
  connecting = false;
  login_error.reset();
  offer_cert_reset = false;
  attempts_remaining.reset();
  lockout_until.reset();
  password.clear();
  if (remember_profile) save_current_profile();

  // What was gathered on another server means nothing on this one.
  const std::string server = server_identity(e.server_address);
  if (!signed_in_server_.empty() && signed_in_server_ != server) {
    clipboard.reset();
    editor_tabs.clear();
    active_editor.reset();
    remote_back.clear();
    remote_forward.clear();
    remote_selection.clear();
    remote_anchor.reset();
    search_mode = false;
    search_results.clear();
  }
  signed_in_server_ = server;

  signed_in_user = e.username;
  signed_in_host = e.hostname;
  server_version = std::move(e.server_version);
  remote_home = std::move(e.home_dir);
  remote_root = std::move(e.root_dir);
  remote_mounts = std::move(e.mounts);
  modal.reset();

  tree_children.clear();
  tree_expanded = {remote_root};
  backend->list_dir(remote_root, false, remote_root);

  bookmarks = bookmarks_after_sign_in(bookmarks, e.username, remote_home, remote_root);
  push_toast(e.just_enrolled
                 ? fmt::format("Device enrolled with mTLS & signed in as {}@{}", e.username, e.hostname)
                 : fmt::format("Signed in as {}@{} ({})", e.username, e.hostname, e.server_address),
             ToastKind::Info);

  navigate_to(e.initial_path ? *e.initial_path : remote_home, History::Keep);
  refresh_local_dir();
}

bool OrvexaApp::accept_main_listing(std::uint64_t request) {
  if (request == 0 || request != listing_.newest) return false;
  listing_.newest = 0;
  return true;
}

void OrvexaApp::apply_dir_listed(net::BackendEvent::DirListed& e) {
  if (!logged_in) return;  // after sign-out
  if (e.tree_target) {
    tree_loading.erase(*e.tree_target);
    tree_children[*e.tree_target] = folders_of(e.entries);
    return;
  }
  if (!accept_main_listing(e.request)) return;
  nav_loading = false;
  list_loading = false;
  const bool same_folder = e.path == remote_dir;
  if (!same_folder || e.entries != remote_entries) {
    if (same_folder) {
      std::set<RemotePath> listed;
      for (const auto& entry : e.entries) listed.insert(entry.path);
      std::erase_if(remote_selection, [&](const RemotePath& p) { return !listed.contains(p); });
    }
    remote_dir = e.path;
    remote_path_text = remote_path::to_posix_string(e.path);
    tree_children[e.path] = folders_of(e.entries);
    remote_entries = std::move(e.entries);
  }
  if (live_refresh && (!same_folder || watched_dir != e.path)) backend->watch_dir(e.path);
}

void OrvexaApp::apply_watch_notification(const protocol::WatchEvent& event) {
  if (!live_refresh) return;
  if (show_hidden) {
    refresh_pending = true;
    return;
  }
  using W = protocol::WatchEvent;
  std::visit(Overloaded{
                 [&](const W::FileCreated& w) { refresh_pending |= !hidden_path(w.path); },
                 [&](const W::FileModified& w) { refresh_pending |= !hidden_path(w.path); },
                 [&](const W::FileRemoved& w) { refresh_pending |= !hidden_path(w.path); },
                 [&](const W::FileRenamed& w) {
                   if (!w.from && !w.to) return;
                   refresh_pending |= !(hidden_path(w.from) && hidden_path(w.to));
                 },
                 [&](const W::Rescan&) { refresh_pending = true; },
             },
             event.value);
}

void OrvexaApp::start_watch_triggered_relist() {
  const bool transferring = std::any_of(transfers.begin(), transfers.end(), [](const auto& kv) {
    return kv.second.state.kind() == net::TransferState::Kind::Running;
  });
  const auto interval = transferring ? AUTO_REFRESH_INTERVAL_TRANSFERRING : AUTO_REFRESH_INTERVAL;
  const auto t = now();
  if (context_menu || !refresh_pending || !live_refresh || drag || !logged_in || list_loading || nav_loading ||
      t - last_refresh < interval) {
    return;
  }
  refresh_pending = false;
  last_refresh = t;
  list_loading = true;
  relist_main_pane();
}

void OrvexaApp::run_event_after_steps() {
  const auto t = now();
  if (lockout_until && t >= *lockout_until) {
    lockout_until.reset();
    login_error.reset();
  }
  start_watch_triggered_relist();
  expire_toasts(toasts, t);
}

}  // namespace orvexa::app
