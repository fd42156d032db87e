// The local pane's disk work: the window asks the backend, which does it on its blocking
// pool, and the outcome arrives as an event. What each outcome shows and changes is here.

#include "app/app.hpp"
#include "text/path_text.hpp"

#include "platform/native_fs.hpp"
#include "tls/cert_bundle.hpp"

#include <fmt/format.h>

namespace orvexa::app {

// Both numbers become issued + 1, so a later request outdates an earlier one: after requests 7 and
// 8, only the answer to 8 is applied. refresh() may pass local_listing_.path itself as `path`; the
// new value is built in full before it is assigned, so the reference still reads the same folder
// afterwards.
void OrvexaApp::request_local_listing(const std::filesystem::path& path, History history, LocalListingKind kind) {
  local_listing_ = {local_listing_.issued + 1, local_listing_.issued + 1, path, history, kind};
  s_.local.list_loading = true;
  if (kind == LocalListingKind::Navigation) s_.local.nav_loading = true;
  backend_->list_local_dir(path, s_.view.show_hidden, local_listing_.newest);
}

void OrvexaApp::apply_local_listed(net::BackendEvent::LocalListed& e) {
  // Zero means that no answer is awaited. A stale answer leaves the loading flags alone, because
  // the newer request is still on its way.
  if (e.request == 0 || e.request != local_listing_.newest) return;
  const LocalListingRequests asked = local_listing_;
  local_listing_.newest = 0;
  LocalPane& pane = s_.local;
  pane.nav_loading = false;
  pane.list_loading = false;
  if (!e.result) {
    // A quiet re-listing keeps what the pane shows.
    if (asked.kind == LocalListingKind::Navigation)
      push_toast(fmt::format("Local open failed: {:#}", e.result.error()), ToastKind::Error);
    return;
  }
  local_fs::LocalListing& listing = *e.result;
  // This has to come before the moves below, which empty the listing.
  s_.seen_characters.add(text::path_to_utf8(listing.dir));
  s_.seen_characters.add(listing.entries);
  // A refresh replaces only the folder and its rows. Address text being typed, the selection and
  // the history stay as they are.
  if (asked.kind == LocalListingKind::Refresh) {
    pane.dir = std::move(listing.dir);
    pane.entries = std::move(listing.entries);
    return;
  }
  // History is recorded on arrival, while pane.dir is still the folder being left: going from /a
  // to /b puts /a on the back stack and empties the forward one. With History::Keep,
  // step_through_history has already moved the entries.
  if (asked.history == History::Push && listing.dir != pane.dir) {
    pane.back.push_back(pane.dir);
    pane.forward.clear();
  }
  pane.dir = std::move(listing.dir);
  pane.path_text = text::path_to_utf8(pane.dir);
  pane.entries = std::move(listing.entries);
  pane.selection.clear();
  pane.anchor.reset();
}

void OrvexaApp::start_local_op(LocalOpPurpose purpose, net::LocalOp op) {
  const std::uint64_t id = next_local_op_++;
  // The purpose is stored before the backend gets the work, so the finishing event can find it by
  // id.
  local_ops_[id] = purpose;
  backend_->run_local_op(id, std::move(op));
}

void OrvexaApp::apply_local_op_finished(net::BackendEvent::LocalOpFinished& e) {
  const auto found = local_ops_.find(e.id);
  if (found == local_ops_.end()) return;
  // Copied out before the erase, which invalidates `found`. With the entry gone, a second event
  // with the same id is ignored.
  const LocalOpPurpose purpose = found->second;
  local_ops_.erase(found);
  using Purpose = LocalOpPurpose;

  if (purpose == Purpose::ResetCerts || purpose == Purpose::ResetCertsThenSignIn) {
    push_toast("Cleared old server certs — ready to re-enroll", ToastKind::Info);
    s_.sign_in.enrolled = false;
    // The folder is usually the one already checked, so IfFolderChanged would return without
    // asking the backend; Again forces the question.
    check_enrollment(EnrollmentCheck::Again);
    if (purpose == Purpose::ResetCertsThenSignIn) attempt_login();
    return;
  }
  if (!e.outcome) {
    const Error& error = e.outcome.error();
    std::string text;
    switch (purpose) {
      case Purpose::CreateFolder: text = fmt::format("Create folder failed: {}", error); break;
      case Purpose::CreateFile: text = fmt::format("Create file failed: {}", error); break;
      case Purpose::Rename: text = fmt::format("Rename failed: {}", error); break;
      case Purpose::Delete: text = fmt::format("Delete failed: {}", error); break;
      case Purpose::ClipboardPaste:
      case Purpose::PastedCopy: text = fmt::format("Local paste failed: {:#}", error); break;
      case Purpose::DragMove: text = fmt::format("Local move failed: {:#}", error); break;
      case Purpose::ResetCerts:
      case Purpose::ResetCertsThenSignIn: break;
    }
    push_toast(std::move(text), ToastKind::Error);
    return;
  }
  const std::size_t done = *e.outcome;
  switch (purpose) {
    // These show no message of their own; the refresh below brings in the changed rows.
    case Purpose::CreateFolder:
    case Purpose::CreateFile:
    case Purpose::Rename: break;
    case Purpose::Delete:
      push_toast(fmt::format("Deleted {} local item(s)", done), ToastKind::Info);
      // The refresh below keeps the selection, so paths that were just deleted would otherwise
      // remain selected.
      s_.local.selection.clear();
      break;
    case Purpose::ClipboardPaste: push_toast(fmt::format("Local operation done ({} item(s))", done), ToastKind::Info); break;
    case Purpose::DragMove:
      push_toast(fmt::format("Moved {} local item(s)", done), ToastKind::Info);
      s_.local.selection.clear();
      break;
    case Purpose::PastedCopy: push_toast(fmt::format("Copied {} local item(s)", done), ToastKind::Info); break;
    case Purpose::ResetCerts:
    case Purpose::ResetCertsThenSignIn: break;
  }
  // If a navigation is pending, this asks for that folder again instead of the current one, so the
  // user's move is not lost.
  refresh(PaneSide::Local);
}

void OrvexaApp::apply_pasted_paths(net::BackendEvent::PastedPathsRead& e) {
  const auto found = pastes_.find(e.id);
  if (found == pastes_.end()) return;
  const PendingPaste paste = found->second;
  pastes_.erase(found);
  // Text that names no local item pastes the window's own clipboard instead.
  if (e.paths.empty()) {
    paste_into_pane(paste.clipboard_into);
    return;
  }
  // The target folder is read now, when the paths have arrived, not when the paste began.
  if (paste.paths_into == PaneSide::Remote) {
    copy_local_paths_to_remote(e.paths, s_.remote.dir);
    return;
  }
  start_local_op(LocalOpPurpose::PastedCopy, net::local_op::Copy{std::move(e.paths), s_.local.dir});
}

void OrvexaApp::check_enrollment(EnrollmentCheck when) {
  const std::filesystem::path folder = effective_certs_dir_for_current_input().folder;
  SignInStatus& sign_in = s_.sign_in;
  if (when == EnrollmentCheck::IfFolderChanged && sign_in.checked_folder == folder) return;
  // The enrolled state belongs to one folder, so a new folder starts as not enrolled. Checking the
  // same folder again leaves the state standing while the answer is on its way.
  if (sign_in.checked_folder != folder) sign_in.enrolled = false;
  sign_in.checked_folder = folder;
  backend_->check_enrollment(folder);
}

}  // namespace orvexa::app
