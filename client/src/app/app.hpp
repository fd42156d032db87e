#pragma once
// OrvexaApp: the whole state of the window and the operations on it, driven one frame at a
// time on the window thread. It knows no window toolkit: the window layer (client/src/ui)
// reads these fields to draw, hands over each frame's input as a FrameInput, and calls the
// operations below. The backend is reached only through net::Backend.
//
// Where the operations live:
//   app.cpp         construction
//   events.cpp      backend event handling and the time-based after-steps
//   navigation.cpp  navigation and history of both panes, opening items
//   shortcuts.cpp   keyboard shortcuts
//   sign_in.cpp     the sign-in attempt and the certificate folder choice
//   persist.cpp     writing the settings and profiles files
//   toasts.cpp      raising toasts
//   rows.cpp        the shown rows: filter and sort
//   selection.cpp   row clicks and the selected items of a pane
//   clipboard.cpp   copy, cut and paste between the panes
//   transfers.cpp   the transfer queue and the upload and download pickers
//   drag.cpp        drag and drop, desktop drops
//   editor.cpp      editor tabs: save, reload, download, close, and the question before
//                   unsaved text is dropped (also by a sign-out)

#include "app/input.hpp"
#include "app/launch.hpp"
#include "app/pane.hpp"
#include "app/rows.hpp"
#include "app/settings.hpp"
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
#include <set>
#include <string>
#include <vector>

namespace orvexa::app {

// The rows both panes show in one frame, in shown order; a row's index is its selection anchor.
struct FrameRows {
  ShownRows local;
  ShownRows remote;

  const ShownRows& of(PaneSide side) const { return side == PaneSide::Remote ? remote : local; }
};

// Whether a navigation records the folder it leaves in the back history.
enum class History : std::uint8_t { Keep, Push };

enum class ClipboardOp : std::uint8_t { Copy, Cut };

// The certificate folder a sign-in to the typed server would use.
struct CertsDirChoice {
  std::filesystem::path folder;
  bool custom = false;  // typed by the user, not the automatic per-server folder

  friend bool operator==(const CertsDirChoice&, const CertsDirChoice&) = default;
};

// The server an address reaches, as "host:port" in lower case: another start folder on it is
// the same server. The text itself when it does not parse.
std::string server_identity(std::string_view address);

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

  Clock::time_point now() const { return clock_(); }

  // ---- Backend event handling (events.cpp) ----

  // Applies every queued backend event in arrival order, then the time-based after-steps.
  void process_backend_events();
  void apply_backend_event(net::BackendEvent event);
  // Lockout end, watch-triggered re-list, toast expiry.
  void run_event_after_steps();

  // ---- Settings and profiles files (persist.cpp) ----

  // Writes the settings file from `theme` and `split_local_pane`.
  void save_settings() const;
  // Remembers the sign-in form as the newest profile and writes the profiles file.
  void save_current_profile();

  // ---- Toasts (toasts.cpp) ----

  // Raises a toast; the oldest goes when there are more than MAX_TOASTS.
  void push_toast(std::string message, ToastKind kind);

  // ---- Rows (rows.cpp) ----

  // Sorts in place by `sort_column` and `sort_ascending`.
  void sort_entries(std::vector<FileEntry>& rows) const;
  // The remote rows before sorting: the search results, or the filtered listing.
  std::vector<FileEntry> visible_remote_entries() const;
  // The shown rows of both panes for this frame; rebuilt only when a listing, the filter, the
  // search mode, the sort or the hidden flag changed. They stay valid for the whole frame,
  // whatever changes the listings meanwhile.
  const FrameRows& prepare_rows();

  // ---- Navigation and history (navigation.cpp) ----

  void navigate_to(const RemotePath& path, History history);
  void go_back();
  void go_forward();
  void go_up();
  void refresh_current_dir();
  void silent_refresh_remote();
  // A server search below the open folder for the trimmed filter text.
  void start_search();
  // Back to the folder's rows; results still on their way are dropped.
  void leave_search();
  void open_remote_entry(const FileEntry& entry);
  void open_in_editor(const FileEntry& entry);
  void open_properties(const PanePath& path);
  void navigate_local(const std::filesystem::path& path, History history);
  void local_go_back();
  void local_go_forward();
  void local_go_up();
  void refresh_local_dir();

  // ---- Selection, clipboard and transfer queue (selection.cpp, clipboard.cpp, transfers.cpp) ----

  void apply_row_interaction(PaneSide side, const RowInteraction& interaction, const ShownRows& rows);
  // The clipboard item of each shown row whose path is selected, in row order.
  std::vector<ClipboardItem> selected_local_clipboard_items(const ShownRows& rows) const;
  std::vector<ClipboardItem> selected_remote_clipboard_items(const ShownRows& rows) const;
  void copy_selection_to_clipboard(PaneSide side, ClipboardOp op, const FrameRows& rows);
  void paste_into_pane(PaneSide side);
  void enqueue_download(const RemotePath& remote_path, bool is_dir, const std::filesystem::path& local_path);
  void copy_local_paths_to_remote(const std::vector<std::filesystem::path>& paths, const RemotePath& remote_folder);
  void copy_remote_items_to_local(const std::vector<ClipboardItem>& items, const std::filesystem::path& local_folder);
  std::filesystem::path default_download_target_dir() const;
  void prompt_download_as_dialog(const FileEntry& entry);
  void prompt_upload_files_dialog();
  void prompt_upload_folder_dialog();
  // Transfers that are Running or Paused.
  std::size_t active_transfer_count() const;

  // ---- Drag and drop (drag.cpp) ----

  void begin_drag(PaneSide side, const FileEntry& row, const ShownRows& rows);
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
  void handle_shortcuts(const FrameInput& input, const FrameRows& rows);
  // The pane the shortcuts act on.
  PaneSide target_pane() const;

  // ---- Sign-in attempt and certificate folder choice (sign_in.cpp) ----

  void attempt_login();
  std::optional<std::uint64_t> lockout_seconds_remaining() const;
  CertsDirChoice effective_certs_dir_for_current_input() const;
  void reset_enrolled_certs_for_current_server();
  void prompt_certs_dir_dialog();

  // ---- Editor tabs (editor.cpp) ----

  EditorTab* find_editor(const RemotePath& path);
  bool has_modified_editors() const;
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
  // The user chose to discard: carries out what the question held back.
  void discard_edits_and_continue(const modal::DiscardEdits& question);
  // The answer to a save: the text that was sent becomes the baseline, so edits typed since
  // stay marked; the tab may save again.
  void editor_saved(const RemotePath& path, std::uint64_t bytes_written);
  // A save failed (its error names no file): every tab waiting for a save may save again.
  void editor_save_failed();

  // ---- Backend ----
  std::unique_ptr<net::Backend> backend;

  // ---- Sign-in form and sign-in state ----
  std::string protocol;
  std::string server_input;
  std::string tls_server_name;
  std::string certs_dir;  // empty: automatic per-server enrollment
  std::string username;
  std::string password;
  bool show_password = false;
  bool remember_profile = true;
  bool cert_options_open = false;
  std::vector<SavedProfile> saved_profiles;
  std::optional<std::string> login_error;
  bool offer_cert_reset = false;
  std::optional<std::uint32_t> attempts_remaining;
  std::optional<Clock::time_point> lockout_until;
  bool connecting = false;
  bool logged_in = false;

  // ---- Signed-in facts ----
  std::string signed_in_user;
  std::string signed_in_host;
  std::string server_version;
  RemotePath remote_home{"/"};
  RemotePath remote_root{"/"};
  std::vector<MountInfo> remote_mounts;
  std::optional<DiskSpaceInfo> disk_space;

  // ---- Remote pane ----
  RemotePath remote_dir{"/"};
  std::string remote_path_text{"/"};
  std::vector<RemotePath> remote_back;
  std::vector<RemotePath> remote_forward;
  EntryList remote_entries;
  std::set<RemotePath> remote_selection;
  std::optional<std::size_t> remote_anchor;
  bool editing_remote_path = false;
  bool nav_loading = false;
  bool list_loading = false;
  std::optional<RemotePath> watched_dir;
  bool live_refresh = true;
  bool refresh_pending = false;
  Clock::time_point last_refresh;

  // ---- Filter and search ----
  std::string filter_text;
  std::string search_query;  // of the search in flight or shown
  EntryList search_results;
  bool search_mode = false;
  bool searching = false;

  // ---- Local pane ----
  std::filesystem::path local_dir;
  std::string local_path_text;
  std::vector<std::filesystem::path> local_back;
  std::vector<std::filesystem::path> local_forward;
  EntryList local_entries;
  std::set<std::filesystem::path> local_selection;
  std::optional<std::size_t> local_anchor;
  bool editing_local_path = false;

  // ---- Layout and view options ----
  theme::ThemeMode theme = theme::ThemeMode::Dark;
  bool split_local_pane = true;
  PaneSide active_pane = PaneSide::Remote;
  bool grid_view = false;
  bool show_hidden = false;
  SortColumn sort_column = SortColumn::Name;
  bool sort_ascending = true;
  std::optional<Rect> local_card_rect;
  std::optional<Rect> remote_card_rect;

  // ---- Folder tree and bookmarks ----
  std::set<RemotePath> tree_expanded;
  std::map<RemotePath, std::vector<FileEntry>> tree_children;
  std::set<RemotePath> tree_loading;
  std::vector<Bookmark> bookmarks;

  // ---- Editor ----
  std::vector<EditorTab> editor_tabs;
  std::optional<RemotePath> active_editor;

  // ---- Transfers ----
  std::map<std::uint64_t, TransferItem> transfers;
  std::uint64_t next_transfer_id = 1;
  bool drawer_open = false;

  // ---- Clipboard and drag ----
  std::optional<Clipboard> clipboard;
  std::optional<DragPayload> drag;
  std::optional<DropTarget> drop_target;

  // ---- Overlays ----
  std::optional<ContextMenu> context_menu;
  std::optional<ModalState> modal;
  std::vector<Toast> toasts;

 private:
  // The main pane's listing requests: only the answer to the newest is shown, whatever
  // folder name the server gives it.
  struct ListingRequests {
    std::uint64_t issued = 0;  // numbers handed out so far, never reused
    std::uint64_t newest = 0;  // 0 when none waits
    RemotePath path{"/"};      // what the newest asked for
  };

  // Lists `path` in the main pane; any answer to an earlier request is dropped from now on.
  void request_main_listing(const RemotePath& path);
  // Lists again the folder the pane is heading to: the one still on its way, else the shown one.
  void relist_main_pane();
  bool accept_main_listing(std::uint64_t request);
  void apply_login_succeeded(net::BackendEvent::LoginSucceeded& event);
  void apply_dir_listed(net::BackendEvent::DirListed& event);
  void apply_watch_notification(const protocol::WatchEvent& event);
  void start_watch_triggered_relist();

  ClockSource clock_;
  ListingRequests listing_;
  std::string signed_in_server_;  // server_identity of the last sign-in, for a change of server
  FrameRows frame_rows_;
  RowCache local_rows_cache_;
  RowCache remote_rows_cache_;
};

}  // namespace orvexa::app
