// Backend event handling: the one place where results of background work reach the state,
// and the time-based steps that follow each frame's events.

#include "app/app.hpp"
#include "text/path_text.hpp"
#include "app/toasts.hpp"
#include "variant/overloaded.hpp"

#include "platform/native_fs.hpp"
#include "remote_path/remote_path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace orvexa::app {
namespace {

using Event = net::BackendEvent;

// Keeps the order of the listing and drops whatever is not a directory, because the tree shows
// folders only. An empty listing gives an empty result, which marks the folder as read with
// nothing below it.
std::vector<FileEntry> folders_of(const std::vector<FileEntry>& entries) {
  std::vector<FileEntry> out;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(out),
               [](const FileEntry& e) { return e.kind == protocol::EntryKind::Directory; });
  return out;
}

// Events name local items by their native text, as FileEntry does.
PanePath pane_path_of(const RemotePath& path, bool remote) {
  // Both sides end in the form that modal::Properties keeps in its path, so a reply can be
  // compared with the open dialog directly.
  if (remote) return path;
  return path.to_native();
}

// A path whose file name is text starting with "."; a side that is absent counts as hidden.
bool hidden_path(const std::optional<RemotePath>& path) {
  if (!path) return true;
  const auto name = remote_path::remote_file_name(*path);
  // A path that has no file name at all counts as visible, unlike an absent path.
  return name && name->starts_with('.');
}

// `now + seconds`, saturating at the clock's end instead of overflowing.
Clock::time_point after_seconds(Clock::time_point now, std::uint64_t seconds) {
  // Room is counted in whole seconds and compared unsigned, before any cast. A huge count from the
  // server therefore cannot turn negative or overflow when it is converted to clock ticks; it
  // yields the clock's maximum, a lockout that does not run out by itself.
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  if (seconds >= static_cast<std::uint64_t>(room.count())) return Clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

// Rebuilds the fixed bookmarks for the account just signed in and puts the user's own after them
// in their old order.
std::vector<Bookmark> bookmarks_after_sign_in(const std::vector<Bookmark>& old, const std::string& user,
                                              const RemotePath& home, const RemotePath& root) {
  std::vector<Bookmark> out{{fmt::format("Home ({})", user), home, true},
                            {fmt::format("Root ({})", root.str()), root, true}};
  // These shortcuts are absolute paths from "/", so they are added only when the server exposes
  // its whole file system. A root of "/srv/data" gives just the Home and Root entries.
  if (root == RemotePath("/")) {
    for (const char* p : {"/etc", "/var/www", "/tmp"}) out.push_back({p, RemotePath(p), true});
  }
  // Old fixed entries are left out; otherwise each sign-in would add another Home and Root, with
  // those of earlier accounts still listed.
  std::copy_if(old.begin(), old.end(), std::back_inserter(out), [](const Bookmark& b) { return !b.fixed; });
  return out;
}

}  // namespace

void OrvexaApp::process_backend_events() {
  // Without a backend there is nothing to drain, but lockouts and toasts still have to expire, so
  // the steps below run either way.
  if (backend_) {
    for (auto& event : backend_->drain_events()) apply_backend_event(std::move(event));
  }
  // Comes after the whole batch, so a watch notification applied in this frame can already start
  // its relist here.
  run_event_after_steps();
}

void OrvexaApp::apply_backend_event(net::BackendEvent event) {
  SignInStatus& sign_in = s_.sign_in;
  // The event is held by value and the handlers take its alternatives by mutable reference, so
  // they may move strings and lists out of it. Whatever a handler still needs from a field must be
  // read before that field is moved.
  std::visit(
      Overloaded{
          [&](Event::LoginSucceeded& e) { apply_login_succeeded(e); },
          [&](Event::FingerprintPrompt& e) {
            // The attempt stops counting as in flight while the user decides, so a LoginFailed
            // that arrives now is ignored.
            sign_in.connecting = false;
            sign_in.login_error.reset();
            s_.overlays.modal = modal::TrustServer{std::move(e.server_address), std::move(e.host),
                                                   std::move(e.certs_dir), std::move(e.fingerprint)};
          },
          [&](Event::LoginFailed& e) {
            // Only a sign-in in flight can fail; a late failure of an earlier one neither
            // ends a newer attempt's outcome nor signs out a live connection.
            if (!sign_in.connecting) return;
            sign_in.logged_in = false;
            sign_in.connecting = false;
            // Characters are recorded before the message is moved away on the next line. The
            // handlers below keep the same order, or record from the new owner after the move.
            s_.seen_characters.add(e.message);
            sign_in.login_error = std::move(e.message);
            sign_in.offer_cert_reset = e.cert_mismatch;
            sign_in.attempts_remaining = e.attempts_remaining;
            // A failure without a wait time leaves an earlier lockout running. With 30 seconds
            // reported, the lockout ends 30 seconds after this event is handled, and
            // run_event_after_steps then clears it.
            if (e.retry_after_secs) sign_in.lockout_until = after_seconds(now(), *e.retry_after_secs);
          },
          [&](Event::Disconnected& e) {
            sign_in.logged_in = false;
            sign_in.connecting = false;
            s_.watch.watched_dir.reset();
            s_.remote.entries.clear();
            // Zero means that no main listing is awaited, so a reply still under way can no longer
            // match, even if a new sign-in completes before it arrives.
            listing_.newest = 0;
            // Only a lost connection is shown as an error; other causes are plain information, and
            // an empty message shows nothing.
            const auto kind = e.cause == net::DisconnectCause::Lost ? ToastKind::Error : ToastKind::Info;
            if (!e.message.empty()) push_toast(std::move(e.message), kind);
          },
          [&](Event::DirListed& e) { apply_dir_listed(e); },
          [&](Event::SearchResults& e) {
            Search& search = s_.search;
            // Results of a search that was left or replaced, or that arrive signed out, are dropped.
            if (!sign_in.logged_in || !search.searching || e.query != search.search_query) return;
            search.search_mode = true;
            search.searching = false;
            s_.seen_characters.add(e.entries);
            for (const auto& found : e.entries) s_.seen_characters.add(found.path.str());  // from many folders
            // The count has to be taken before the entries are moved into the search state below.
            push_toast(fmt::format("Found {} result(s) for '{}'", e.entries.size(), e.query), ToastKind::Info);
            search.search_results = std::move(e.entries);
          },
          [&](Event::RemoteOpDone& e) {
            push_toast(std::move(e.message), ToastKind::Info);
            // A refresh is not started on top of a listing that is already loading, nor after
            // sign-out.
            if (e.refresh && sign_in.logged_in && !s_.remote.list_loading) {
              s_.remote.list_loading = true;
              relist_main_pane();
            }
          },
          [&](Event::FileLoaded& e) {
            // Only into a tab still waiting for this file, so a late reply never replaces edits.
            auto& tabs = s_.editors.tabs;
            auto tab = std::find_if(tabs.begin(), tabs.end(),
                                    [&](const EditorTab& t) { return t.path == e.path && t.loading; });
            if (tab == tabs.end()) return;
            tab->loading = false;
            if (e.result) {
              tab->size = e.file_size;
              // Text is copied and the result then moved into the baseline, so both start out
              // equal and a freshly loaded tab has no differences. text_changed() has to follow
              // the new text.
              tab->text = *e.result;
              tab->baseline = std::move(*e.result);
              tab->text_changed();
              tab->error.reset();
            } else {
              // A failed load reports no size: the one the listing gave stays.
              tab->error = fmt::format("{:#}", e.result.error());
            }
            // Runs after both branches, because it records whichever of the two the tab now holds.
            // A successful load has reset the error, so the text is taken.
            s_.seen_characters.add(tab->error ? *tab->error : tab->text);
          },
          [&](Event::FileSaved& e) {
            editor_saved(e.path, e.bytes_written);
            push_toast(fmt::format("Saved {} ({})", remote_path::remote_file_name(e.path).value_or(""),
                                   protocol::format_size(e.bytes_written)),
                       ToastKind::Info);
          },
          [&](Event::WatchStarted& e) { s_.watch.watched_dir = std::move(e.path); },
          [&](Event::WatchNotification& e) { apply_watch_notification(e.event); },
          [&](Event::TransferProgress& e) {
            auto item = s_.transfers.items.find(e.id);
            // Progress can arrive for a transfer that is no longer in the list; it must not bring
            // the item back.
            if (item == s_.transfers.items.end()) return;
            item->second.done = e.done;
            // A total of zero keeps the earlier figure: an item known to have 500 bytes stays at
            // 500 when an event reports 0.
            if (e.total != 0) item->second.total = e.total;
            item->second.rate = e.rate;
            item->second.state = std::move(e.state);
          },
          [&](Event::UploadPathsPicked& e) { copy_local_paths_to_remote(e.paths, s_.remote.dir); },
          [&](Event::DownloadDestPicked& e) { enqueue_download(e.remote_path, e.is_dir, e.local_path); },
          [&](Event::CertsDirPicked& e) {
            const std::string folder = text::path_to_utf8(e.path);
            s_.seen_characters.add(folder);
            set_text(TextField::CertsDir, folder);
          },
          [&](Event::LocalOpDone& e) {
            push_toast(std::move(e.message), ToastKind::Info);
            refresh(PaneSide::Local);
          },
          [&](Event::PropertiesLoaded& e) {
            auto* dialog = open_dialog<modal::Properties>(s_.overlays.modal);
            // The dialog may have been closed, or opened for another item, since the request was
            // made. Comparing the path keeps a late answer out of the wrong dialog.
            if (!dialog || dialog->path != pane_path_of(e.path, e.remote)) return;
            dialog->loading = false;
            if (e.result) {
              // Mode and its text are derived before the result is moved into the dialog. Only the
              // permission bits are kept, and the text is padded to at least four octal digits: a
              // mode of octal 644 becomes "0644", octal 7 becomes "0007".
              dialog->mode = e.result->permissions & protocol::PERMISSION_BITS;
              dialog->octal_text = fmt::format("{:04o}", dialog->mode);
              dialog->properties = std::move(*e.result);
              dialog->error.reset();
              s_.seen_characters.add(*dialog->properties);
            } else {
              dialog->error = fmt::format("{:#}", e.result.error());
              s_.seen_characters.add(*dialog->error);
            }
          },
          [&](Event::ChecksumComputed& e) {
            auto* dialog = open_dialog<modal::Properties>(s_.overlays.modal);
            if (!dialog || dialog->path != pane_path_of(e.path, e.remote)) return;
            // Hashing has its own flag and error, so a failed checksum leaves the loaded
            // properties in place, and either answer may come first.
            dialog->hashing = false;
            if (e.result) {
              dialog->checksum = std::pair{std::move(e.result->sha256), e.result->bytes_hashed};
              dialog->checksum_error.reset();
            } else {
              dialog->checksum_error = fmt::format("{:#}", e.result.error());
              s_.seen_characters.add(*dialog->checksum_error);
            }
          },
          [&](Event::DiskUsageLoaded& e) { s_.session.disk_space = e.info; },
          [&](Event::Error& e) {
            // Sign-ins end with their own events, never with Error, so a sign-in in flight
            // stays in flight. Only what failed stops waiting: the newest listing of the
            // pane, a tree node, the search in flight.
            if (e.listing != 0 && e.listing == listing_.newest) {
              listing_.newest = 0;
              s_.remote.nav_loading = false;
              s_.remote.list_loading = false;
            }
            if (e.tree_target) s_.tree.loading.erase(*e.tree_target);
            // Matched by query, so the failure of a replaced search does not stop the newer one.
            if (e.search && s_.search.searching && *e.search == s_.search.search_query) s_.search.searching = false;
            // The prefix has to be checked before the message is moved into the toast.
            if (e.message.starts_with(net::SAVE_FAILED_PREFIX)) editor_save_failed();
            push_toast(std::move(e.message), ToastKind::Error);
          },
          [&](Event::LocalListed& e) { apply_local_listed(e); },
          [&](Event::LocalOpFinished& e) { apply_local_op_finished(e); },
          [&](Event::PastedPathsRead& e) { apply_pasted_paths(e); },
          [&](Event::UploadSourcesChecked& e) { start_uploads(e); },
          [&](Event::EnrollmentChecked& e) {
            // Only the answer about the folder the form points at now counts.
            if (sign_in.checked_folder == e.folder) sign_in.enrolled = e.enrolled;
          },
      },
      event.value);
}

// Moves the state from signed out to signed in. The order matters: data of another server is
// dropped first, then the session is filled, and only then are the tree, the bookmarks and the
// first navigation built from the session's paths.
void OrvexaApp::apply_login_succeeded(net::BackendEvent::LoginSucceeded& e) {
  SignInStatus& sign_in = s_.sign_in;
  sign_in.logged_in = true;
  sign_in.connecting = false;
  sign_in.login_error.reset();
  sign_in.offer_cert_reset = false;
  sign_in.attempts_remaining.reset();
  sign_in.lockout_until.reset();
  // Cleared before the profile is saved, so save_current_profile() finds the password field empty.
  s_.form.password.clear();
  if (s_.form.remember_profile) save_current_profile();
  // An enrollment has just written the bundle the form points at.
  check_enrollment(EnrollmentCheck::Again);

  // What was gathered on another server means nothing on this one.
  const std::string server = server_identity(e.server_address);
  // An empty identity means that no sign-in has succeeded yet, so there is nothing to drop.
  // Reconnecting to the same server keeps the clipboard, open tabs, history and selection.
  if (!signed_in_server_.empty() && signed_in_server_ != server) {
    s_.clipboard.reset();
    s_.editors.tabs.clear();
    s_.editors.active.reset();
    s_.remote.back.clear();
    s_.remote.forward.clear();
    s_.remote.selection.clear();
    s_.remote.anchor.reset();
    s_.search.search_mode = false;
    s_.search.search_results.clear();
  }
  signed_in_server_ = server;

  Session& session = s_.session;
  // User and host are copied because the toast below still needs them. The home and root paths are
  // moved, so from here on they must be read from the session and not from the event.
  session.signed_in_user = e.username;
  session.signed_in_host = e.hostname;
  session.server_version = std::move(e.server_version);
  session.remote_home = std::move(e.home_dir);
  session.remote_root = std::move(e.root_dir);
  session.remote_mounts = std::move(e.mounts);
  s_.seen_characters.add(session.remote_mounts);
  s_.overlays.modal.reset();

  s_.tree.children.clear();
  // The tree starts over with only the root open, so folders expanded in an earlier session are
  // not carried along.
  s_.tree.expanded = {session.remote_root};
  // The root shows "Loading..." until its listing comes, never a retry button.
  s_.tree.loading = {session.remote_root};
  backend_->list_dir(session.remote_root, false, session.remote_root);

  s_.bookmarks = bookmarks_after_sign_in(s_.bookmarks, e.username, session.remote_home, session.remote_root);
  push_toast(e.just_enrolled
                 ? fmt::format("Device enrolled with mTLS & signed in as {}@{}", e.username, e.hostname)
                 : fmt::format("Signed in as {}@{} ({})", e.username, e.hostname, e.server_address),
             ToastKind::Info);

  // An initial path given by the event takes precedence over the home folder.
  navigate_to(e.initial_path ? *e.initial_path : session.remote_home, History::Keep);
  refresh(PaneSide::Local);
}

// Accepts the reply to the newest main listing once. With 7 awaited, a reply numbered 6 is
// refused, 7 is accepted and sets the field to 0, and a second 7 is refused. Number 0 never
// matches, since it stands for "nothing awaited".
bool OrvexaApp::accept_main_listing(std::uint64_t request) {
  if (request == 0 || request != listing_.newest) return false;
  listing_.newest = 0;
  return true;
}

void OrvexaApp::apply_dir_listed(net::BackendEvent::DirListed& e) {
  if (!s_.sign_in.logged_in) return;  // after sign-out
  s_.seen_characters.add(e.path.str());
  s_.seen_characters.add(e.entries);
  // Listings for the tree fill one node and stop here, so they neither use up the awaited request
  // nor touch the main pane.
  if (e.tree_target) {
    s_.tree.loading.erase(*e.tree_target);
    s_.tree.children[*e.tree_target] = folders_of(e.entries);
    return;
  }
  if (!accept_main_listing(e.request)) return;
  RemotePane& pane = s_.remote;
  pane.nav_loading = false;
  pane.list_loading = false;
  const bool same_folder = e.path == pane.dir;
  // An unchanged listing of the same folder installs nothing, so the list keeps its identity and
  // rows made from it stay valid.
  if (!same_folder || e.entries != pane.entries) {
    if (same_folder) {
      std::set<RemotePath> listed;
      for (const auto& entry : e.entries) listed.insert(entry.path);
      // Selected items that have vanished must not stay selected unseen. With a and b selected and
      // only b still listed, a is dropped. The comparison is by full path, so it makes sense only
      // within the same folder.
      std::erase_if(pane.selection, [&](const RemotePath& p) { return !listed.contains(p); });
    }
    pane.dir = e.path;
    pane.path_text = remote_path::to_posix_string(e.path);
    // The tree node is refreshed from the same entries, and this must happen before they are moved
    // into the pane.
    s_.tree.children[e.path] = folders_of(e.entries);
    pane.entries = std::move(e.entries);
  }
  // watched_dir changes only when WatchStarted arrives or the connection ends. Until the backend
  // confirms, it differs from this path and each accepted listing asks for the watch again.
  if (s_.watch.live_refresh && (!same_folder || s_.watch.watched_dir != e.path)) backend_->watch_dir(e.path);
}

void OrvexaApp::apply_watch_notification(const protocol::WatchEvent& event) {
  LiveWatch& watch = s_.watch;
  if (!watch.live_refresh) return;
  // With hidden items on display every event can change what is seen, so its paths need no check.
  if (s_.view.show_hidden) {
    watch.refresh_pending = true;
    return;
  }
  using W = protocol::WatchEvent;
  // The handlers only ever turn the flag on. A change to a hidden file that follows a visible one
  // therefore does not cancel the waiting refresh.
  bool& pending = watch.refresh_pending;
  std::visit(Overloaded{
                 [&](const W::FileCreated& w) { pending |= !hidden_path(w.path); },
                 [&](const W::FileModified& w) { pending |= !hidden_path(w.path); },
                 [&](const W::FileRemoved& w) { pending |= !hidden_path(w.path); },
                 [&](const W::FileRenamed& w) {
                   if (!w.from && !w.to) return;
                   // One visible name is enough: renaming ".part" to "report.txt" makes an item
                   // appear and counts, while ".a" to ".b" changes nothing on screen.
                   pending |= !(hidden_path(w.from) && hidden_path(w.to));
                 },
                 [&](const W::Rescan&) { pending = true; },
             },
             event.value);
}

void OrvexaApp::start_watch_triggered_relist() {
  const auto& items = s_.transfers.items;
  // Only running transfers select the other interval; paused ones do not.
  const bool transferring = std::any_of(items.begin(), items.end(), [](const auto& kv) {
    return kv.second.state.kind() == net::TransferState::Kind::Running;
  });
  const auto interval = transferring ? AUTO_REFRESH_INTERVAL_TRANSFERRING : AUTO_REFRESH_INTERVAL;
  const auto t = now();
  LiveWatch& watch = s_.watch;
  // When something blocks the relist, the pending flag stays set and the next frame tries again,
  // so the change is postponed and not lost. An open context menu or a drag blocks it because new
  // rows would move under the pointer. Several notifications within one interval end in a single
  // relist.
  if (s_.overlays.context_menu || !watch.refresh_pending || !watch.live_refresh || s_.overlays.drag ||
      !s_.sign_in.logged_in || s_.remote.list_loading || s_.remote.nav_loading || t - watch.last_refresh < interval) {
    return;
  }
  watch.refresh_pending = false;
  watch.last_refresh = t;
  // Set before the request so that neither this step nor RemoteOpDone starts a second listing
  // while this one is under way.
  s_.remote.list_loading = true;
  relist_main_pane();
}

void OrvexaApp::run_event_after_steps() {
  const auto t = now();
  SignInStatus& sign_in = s_.sign_in;
  // The sign-in error goes together with the lockout, since its message describes a wait that is
  // over.
  if (sign_in.lockout_until && t >= *sign_in.lockout_until) {
    sign_in.lockout_until.reset();
    sign_in.login_error.reset();
  }
  start_watch_triggered_relist();
  expire_toasts(s_.overlays.toasts, t);
}

}  // namespace orvexa::app
