#pragma once
// OrvexaApp: the whole state of the window and the operations on it, driven one frame at a
// time on the window thread. It knows no window toolkit: the window layer (client/src/ui)
// reads the state through state(), hands over each frame's input as a FrameInput, and changes
// anything only by calling the operations below. The backend is reached only from here.
//
// Where the operations live:
//   app.cpp         construction, the frame's own steps, view options
//   events.cpp      backend event handling and the time-based after-steps
//   local_work.cpp  the local pane's disk work and what its outcomes do
//   navigation.cpp  navigation and history of both panes, the search, opening items
//   shortcuts.cpp   keyboard shortcuts
//   sign_in.cpp     the sign-in form, the attempt and the certificate folder choice
//   persist.cpp     writing the settings and profiles files
//   toasts.cpp      raising toasts
//   rows.cpp        the shown rows: filter and sort
//   selection.cpp   row clicks and the selected items of a pane
//   clipboard.cpp   copy, cut and paste between the panes
//   transfers.cpp   the transfer queue and the upload and download pickers
//   drag.cpp        drag and drop, desktop drops
//   editor.cpp      editor tabs: edit, save, reload, download, close, and the question
//                   before unsaved text is dropped (also by a sign-out)
//   dialogs.cpp     opening, editing and confirming the dialogs; the context menu; the
//                   sidebar's bookmarks and tree

#include "app/input.hpp"
#include "app/launch.hpp"
#include "app/pane.hpp"
#include "app/rows.hpp"
#include "app/settings.hpp"
#include "app/state.hpp"
#include "app/types.hpp"
#include "error/error.hpp"
#include "net/backend.hpp"
#include "theme/palette.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::app {

// Whether a navigation records the folder it leaves in the back history.
enum class History : std::uint8_t { Keep, Push };

enum class ClipboardOp : std::uint8_t { Copy, Cut };

// The text fields of the window; set_text takes what the user typed into one.
enum class TextField : std::uint8_t {
  Protocol,
  Server,
  ServerName,
  CertsDir,
  Username,
  Password,
  Filter,
  RemotePath,
  LocalPath,
  DialogName,  // the name or archive name of the open create, rename or compress dialog
  OctalMode,   // the properties dialog's mode
};

// The certificate folder a sign-in to the typed server would use.
struct CertsDirChoice {
  std::filesystem::path folder;
  bool custom = false;  // typed by the user, not the automatic per-server folder

  friend bool operator==(const CertsDirChoice&, const CertsDirChoice&) = default;
};

// The server an address reaches, as "host:port" in lower case: another start folder on it is
// the same server. The text itself when it does not parse.
std::string server_identity(std::string_view address);

// Whether opening a remote row lists it (a folder, or a link whose target has no extension)
// rather than reading it into an editor tab.
bool opens_as_folder(const FileEntry& entry);

// A typed name as it is used: trimmed of white space at both ends.
std::string used_name(std::string_view typed);
// Why a trimmed, non-empty name cannot name an item inside the open folder of `side` (a path
// separator, a NUL, "." or "..", an absolute path); none when it can.
std::optional<std::string> name_problem(std::string_view name, PaneSide side);
// The mode an octal text stands for (white space around it and one "+" in front allowed);
// none when it is not octal digits or is too large.
std::optional<std::uint32_t> parse_octal_mode(std::string_view text);

inline constexpr Clock::duration AUTO_REFRESH_INTERVAL = std::chrono::milliseconds(1500);
inline constexpr Clock::duration AUTO_REFRESH_INTERVAL_TRANSFERRING = std::chrono::seconds(3);

class OrvexaApp final {
 public:
  using BackendFactory = std::function<Result<std::unique_ptr<net::Backend>>()>;
  using ClockSource = std::function<Clock::time_point()>;

  // Builds the state from the launch values with the real backend: settings, backend (whose
  // failure is the result), saved profiles, sign-in form, local pane, remote pane.
  static Result<std::unique_ptr<OrvexaApp>> create(LaunchConfig launch);
  static Result<std::unique_ptr<OrvexaApp>> create(LaunchConfig launch, const BackendFactory& make_backend,
                                                   ClockSource clock = Clock::now);

  // The start values of every field, nothing read from disk: what tests build on.
  explicit OrvexaApp(std::unique_ptr<net::Backend> backend, ClockSource clock = Clock::now);

  OrvexaApp(const OrvexaApp&) = delete;
  OrvexaApp& operator=(const OrvexaApp&) = delete;

  // Everything the views draw; only the operations below change it.
  const AppState& state() const { return s_; }
  bool logged_in() const { return s_.sign_in.logged_in; }
  Clock::time_point now() const { return clock_(); }

  // The window's repaint requester, handed to the backend for its events.
  void connect_repaint(std::shared_ptr<platform::RepaintRequester> repaint);

  // ---- The frame (app.cpp) ----

  // The signed-in frame's first step after the events: no drop target or card is known yet.
  void begin_signed_in_frame();
  // Where a pane's card was drawn this frame, for drops onto the card.
  void set_card_rect(PaneSide side, const Rect& rect);
  void set_active_pane(PaneSide side);

  // ---- Backend event handling (events.cpp) ----

  // Applies every queued backend event in arrival order, then the time-based after-steps.
  void process_backend_events();
  void apply_backend_event(net::BackendEvent event);
  // Lockout end, watch-triggered re-list, toast expiry.
  void run_event_after_steps();

  // ---- Settings and profiles files (persist.cpp) ----

  // Writes the settings file from the theme and the split flag.
  void save_settings();
  // Remembers the sign-in form as the newest profile and writes the profiles file.
  void save_current_profile();

  // ---- Toasts (toasts.cpp) ----

  // Raises a toast; the oldest goes when there are more than MAX_TOASTS.
  void push_toast(std::string message, ToastKind kind);

  // ---- View options (app.cpp) ----

  // The theme switch: the other theme, saved.
  void toggle_theme();
  // Split view on or off, saved; the local pane is listed again when it comes back.
  void toggle_split_pane();
  void toggle_grid_view();
  // Hidden items shown or not, and both panes listed again.
  void toggle_show_hidden();
  // A click on a column header: that column, or the other direction of the one in use.
  void sort_by(SortColumn column);
  void toggle_drawer();
  void set_drawer_open(bool open);

  // ---- Rows (rows.cpp) ----

  // Sorts in place by the sort column and direction.
  void sort_entries(std::vector<FileEntry>& rows) const;
  // The remote rows before sorting: the search results, or the filtered listing.
  std::vector<FileEntry> visible_remote_entries() const;
  // Makes both panes' shown rows this frame's; rebuilt only when a listing, the filter, the
  // search mode, the sort or the hidden flag changed. They stay valid for the whole frame,
  // whatever changes the listings meanwhile.
  void prepare_rows();

  // ---- Navigation and history (navigation.cpp) ----

  void navigate_to(const RemotePath& path, History history);
  void navigate_local(const std::filesystem::path& path, History history);
  // A folder chosen in a pane's breadcrumbs, a sidebar row or a place button: that pane
  // becomes the active one and opens it, recorded in its history.
  void open_folder(PaneSide side, const PanePath& folder);
  void go_back(PaneSide side);
  void go_forward(PaneSide side);
  void go_up(PaneSide side);
  // Lists the pane's folder again (the remote one shows it loading).
  void refresh(PaneSide side);
  void silent_refresh_remote();
  // The path editor: opened on the pane's folder, committed (the typed folder is opened), or
  // left as it was.
  void start_path_edit(PaneSide side);
  void commit_path_edit(PaneSide side);
  void cancel_path_edit(PaneSide side);
  // A server search below the open folder for the trimmed filter text.
  void start_search();
  // Back to the folder's rows; results still on their way are dropped.
  void leave_search();
  // The live refresh switch of the remote pane.
  void toggle_live_refresh();
  void open_remote_entry(const FileEntry& entry);
  void open_in_editor(const FileEntry& entry);
  void open_properties(const PanePath& path);

  // ---- Selection, clipboard and transfer queue (selection.cpp, clipboard.cpp, transfers.cpp) ----

  // A click or double click on one of the pane's shown rows of this frame.
  void apply_row_interaction(PaneSide side, const RowInteraction& interaction);
  // The clipboard item of each shown row whose path is selected, in row order.
  std::vector<ClipboardItem> selected_clipboard_items(PaneSide side) const;
  // The selected rows of the pane, or `row` alone when none of its shown rows is selected:
  // what the context menu of a row acts on.
  std::vector<ClipboardItem> context_targets(PaneSide side, const FileEntry& row) const;
  void copy_selection_to_clipboard(PaneSide side, ClipboardOp op);
  void paste_into_pane(PaneSide side);
  void enqueue_download(const RemotePath& remote_path, bool is_dir, const std::filesystem::path& local_path);
  // Uploads each path into `remote_folder` once the disk has said what it is.
  void copy_local_paths_to_remote(const std::vector<std::filesystem::path>& paths, const RemotePath& remote_folder);
  void copy_remote_items_to_local(const std::vector<ClipboardItem>& items, const std::filesystem::path& local_folder);
  std::filesystem::path default_download_target_dir() const;
  void prompt_download_as_dialog(const FileEntry& entry);
  void prompt_upload_files_dialog();
  void prompt_upload_folder_dialog();
  // Transfers that are Running or Paused.
  std::size_t active_transfer_count() const;
  void toggle_transfer_pause(std::uint64_t id);
  void cancel_transfer(std::uint64_t id);
  // Forgets the transfers that ended.
  void clear_finished_transfers();

  // ---- Drag and drop (drag.cpp) ----

  void begin_drag(PaneSide side, const FileEntry& row);
  // Called by a pane's row or cell drawn at `rect`: during a drag with the pointer inside, a
  // folder row becomes the drop target, unless it is one of the dragged items of its own pane.
  void offer_drop_target(PaneSide side, const FileEntry& row, const Rect& rect, std::optional<Vec2> pointer);
  // Called by a sidebar bookmark or tree folder whose label is drawn at `label`.
  void offer_sidebar_drop_target(const RemotePath& folder, const Rect& label, std::optional<Vec2> pointer);
  // Where the drag in progress would drop now: a view's folder, else the other pane's card.
  std::optional<DropTarget> current_drop_target(const FrameInput& input) const;
  // Completes or abandons the drag when a pointer button went up this frame.
  void finish_drag_if_released(const FrameInput& input);
  // Uploads what was dropped from the desktop into the open remote folder.
  void handle_os_dropped_files(const FrameInput& input);

  // ---- Keyboard shortcuts (shortcuts.cpp) ----

  // At most one action per frame, signed in only.
  void handle_shortcuts(const FrameInput& input);
  // The pane the shortcuts act on.
  PaneSide target_pane() const;

  // ---- The sign-in form and attempt (sign_in.cpp) ----

  // What the user typed into a field; returns what the field holds now (the server field
  // passes a typed scheme on to the protocol field). A field of no open dialog takes nothing.
  std::string set_text(TextField field, std::string text);
  void toggle_show_password();
  void set_remember_profile(bool remember);
  void toggle_cert_options();
  // A row of RECENT SERVERS fills the form (the password is never saved, so it is cleared).
  void choose_profile(std::size_t index);
  void forget_profile(std::size_t index);
  void attempt_login();
  std::optional<std::uint64_t> lockout_seconds_remaining() const;
  CertsDirChoice effective_certs_dir_for_current_input() const;
  void reset_enrolled_certs_for_current_server();
  // "Reset & Re-enroll": the old certificates go, then the sign-in starts.
  void reset_certs_and_sign_in();
  void prompt_certs_dir_dialog();
  // "Trust & Enroll Device": enrolls with the form as it is, pinned to the shown fingerprint.
  void trust_and_enroll();

  // ---- Editor tabs (editor.cpp) ----

  const EditorTab* find_editor(const RemotePath& path) const;
  // The tab strip: the panes, or an open tab.
  void show_panes();
  void show_editor(const RemotePath& path);
  // The user's edit of a tab's text, applied in place; one that does not fit the text is
  // refused.
  void edit_editor_text(const RemotePath& path, const TextEdit& edit);
  // Sends the tab's text unless it is loading, failed to load or a save is in flight; it
  // becomes the baseline when the server confirms.
  void save_editor_tab(const RemotePath& path);
  // Reads the file again; asks first when that would drop edits.
  void reload_editor(const RemotePath& path);
  // Queues a download of the tab's file into the local pane's folder in split view, else
  // into the download folder; a name that is not a plain file name is refused.
  void download_editor_file(const RemotePath& path);
  // Closes the tab; asks first when it is modified.
  void close_editor(const RemotePath& path);
  // The sign-out button: asks first when an editor tab is modified.
  void sign_out();
  // Opens the question when `then` would drop modified tabs; true when it did.
  bool ask_before_dropping_edits(modal::DiscardEdits::Then then, const RemotePath& tab = {});
  // The user chose to discard: carries out what the open question held back.
  void discard_edits_and_continue();
  // The answer to a save: the text that was sent becomes the baseline, so edits typed since
  // stay marked; the tab may save again.
  void editor_saved(const RemotePath& path, std::uint64_t bytes_written);
  // A save failed (its error names no file): every tab waiting for a save may save again.
  void editor_save_failed();

  // ---- Dialogs, the context menu, bookmarks and the tree (dialogs.cpp) ----

  void open_about();
  void open_new_folder_dialog(PaneSide side);
  void open_new_file_dialog(PaneSide side);
  void open_rename_dialog(const PanePath& path, std::string name);
  void open_compress_dialog(std::vector<RemotePath> paths, std::string archive_name);
  void open_delete_dialog(std::vector<PanePath> paths, PaneSide side);
  void close_modal();
  // The confirm buttons (or Enter) of the create, rename and compress dialogs: a name that
  // trims to nothing or is refused does nothing and keeps the dialog open.
  void confirm_new_item();
  void confirm_rename();
  void confirm_compress();
  // The delete dialog's button: the listed items go for good.
  void confirm_delete();
  // The properties dialog.
  void set_permission_bit(std::uint32_t mask, bool on);
  void set_recursive_chmod(bool recursive);
  void apply_permissions();
  void compute_checksum();
  void refresh_properties();

  // A right click on a row (a row outside the selection becomes the selection) or on the
  // pane's empty space.
  void open_row_context_menu(PaneSide side, const FileEntry& row, Vec2 pos);
  void open_space_context_menu(PaneSide side, Vec2 pos);
  void close_context_menu();
  // Moves the remote items to the server's trash.
  void trash_items(std::vector<RemotePath> paths);
  void extract_archive(const RemotePath& archive);

  void pin_current_folder();
  void remove_bookmark(std::size_t index);
  void toggle_tree_node(const RemotePath& path);
  // Lists a tree node again whose listing failed.
  void retry_tree_node(const RemotePath& path);

 private:
  // The main pane's listing requests: only the answer to the newest is shown, whatever
  // folder name the server gives it.
  struct ListingRequests {
    std::uint64_t issued = 0;  // numbers handed out so far, never reused
    std::uint64_t newest = 0;  // 0 when none waits
    RemotePath path{"/"};      // what the newest asked for
  };
  // A local listing the user moved to, shown as loading and saying why it failed, or a
  // quiet refresh of the shown folder, which keeps what the pane shows when it fails.
  enum class LocalListingKind : std::uint8_t { Navigation, Refresh };
  // The local pane's listing requests, newest only, like the remote pane's.
  struct LocalListingRequests {
    std::uint64_t issued = 0;
    std::uint64_t newest = 0;  // 0 when none waits
    std::filesystem::path path;
    History history = History::Keep;
    LocalListingKind kind = LocalListingKind::Refresh;
  };
  // What a local operation on its way does when it ends.
  enum class LocalOpPurpose : std::uint8_t {
    CreateFolder, CreateFile, Rename, Delete, ClipboardPaste, DragMove, PastedCopy, ResetCerts,
    ResetCertsThenSignIn,  // the sign-in waits for the old certificates to go
  };

  // Lists `path` in the main pane; any answer to an earlier request is dropped from now on.
  void request_main_listing(const RemotePath& path);
  // Lists again the folder the pane is heading to: the one still on its way, else the shown one.
  void relist_main_pane();
  bool accept_main_listing(std::uint64_t request);
  void request_local_listing(const std::filesystem::path& path, History history, LocalListingKind kind);
  void apply_local_listed(net::BackendEvent::LocalListed& event);
  void start_local_op(LocalOpPurpose purpose, net::LocalOp op);
  // Starts removing the current server's automatic certificate folder for `purpose`; false
  // when there is none to remove (a folder of the user's own choosing is never removed).
  bool remove_automatic_certs(const CertsDirChoice& choice, LocalOpPurpose purpose);
  void apply_local_op_finished(net::BackendEvent::LocalOpFinished& event);
  void apply_pasted_paths(net::BackendEvent::PastedPathsRead& event);
  void start_uploads(net::BackendEvent::UploadSourcesChecked& event);
  // Whether the enrollment check asks about a folder it has asked about already.
  enum class EnrollmentCheck : std::uint8_t { IfFolderChanged, Again };
  // Asks the disk whether the typed server's certificate folder is enrolled.
  void check_enrollment(EnrollmentCheck when = EnrollmentCheck::IfFolderChanged);
  void apply_login_succeeded(net::BackendEvent::LoginSucceeded& event);
  void apply_dir_listed(net::BackendEvent::DirListed& event);
  void apply_watch_notification(const protocol::WatchEvent& event);
  void start_watch_triggered_relist();
  void request_tree_listing(const RemotePath& path);
  std::string set_dialog_name(std::string text);
  std::string set_octal_text(std::string text);
  modal::Properties* open_properties_dialog();
  void save_profiles();
  EditorTab* editor(const RemotePath& path);
  // The selection of a pane takes `row` alone unless it holds it already.
  void select_for_action(PaneSide side, const FileEntry& row);
  template <typename Visit>
  decltype(auto) with_pane(PaneSide side, Visit&& visit);
  // Back or forward: the newest folder of `from` is opened, the one left goes on `to`.
  template <class Path>
  void step_through_history(Pane<Path>& pane, std::vector<Path>& from, std::vector<Path>& to);

  std::unique_ptr<net::Backend> backend_;
  ClockSource clock_;
  AppState s_;
  ListingRequests listing_;
  LocalListingRequests local_listing_;
  std::uint64_t next_local_op_ = 1;
  std::map<std::uint64_t, LocalOpPurpose> local_ops_;
  // Pasted text being read: the pane the items it names go to, and the pane that takes the
  // window's own clipboard when it names none.
  struct PendingPaste {
    PaneSide paths_into;
    PaneSide clipboard_into;
  };
  std::map<std::uint64_t, PendingPaste> pastes_;
  std::string signed_in_server_;  // server_identity of the last sign-in, for a change of server
  RowCache local_rows_cache_;
  RowCache remote_rows_cache_;

  friend struct StateAccess;  // tests arrange the state through it; the program has no definition
};

// Defined by the tests alone, so only they reach the state to arrange it.
struct StateAccess;

template <typename Visit>
decltype(auto) OrvexaApp::with_pane(PaneSide side, Visit&& visit) {
  if (side == PaneSide::Remote) return visit(s_.remote);
  return visit(s_.local);
}

}  // namespace orvexa::app
