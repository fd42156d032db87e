#pragma once
// The window's state, grouped by what it is about. OrvexaApp owns one AppState and is the
// only code that changes it; the views read it through OrvexaApp::state() and act through
// OrvexaApp's operations.

#include "app/entry_list.hpp"
#include "app/rows.hpp"
#include "app/seen_characters.hpp"
#include "app/settings.hpp"
#include "app/types.hpp"
#include "theme/palette.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvexa::app {

// What the sign-in page's fields hold.
struct SignInForm {
  std::string protocol{};
  std::string server_input{};
  std::string tls_server_name{};
  std::string certs_dir{};  // empty: automatic per-server enrollment
  std::string username{};
  std::string password{};
  bool show_password = false;
  bool remember_profile = true;
  bool cert_options_open = false;
};

// The sign-in attempt and what the page shows about it.
struct SignInStatus {
  std::vector<SavedProfile> saved_profiles;
  std::optional<std::string> login_error;
  bool offer_cert_reset = false;
  std::optional<std::uint32_t> attempts_remaining;
  std::optional<Clock::time_point> lockout_until;
  bool connecting = false;
  bool logged_in = false;
  // Whether the certificate folder the typed server would use holds an enrolled bundle, as
  // the disk last answered for `checked_folder`.
  std::optional<std::filesystem::path> checked_folder;
  bool enrolled = false;
};

// What the server told about itself and the signed-in user.
struct Session {
  std::string signed_in_user;
  std::string signed_in_host;
  std::string server_version;
  RemotePath remote_home{"/"};
  RemotePath remote_root{"/"};
  std::vector<MountInfo> remote_mounts;
  std::optional<DiskSpaceInfo> disk_space;
};

// One pane: the remote one with RemotePath, the local one with native paths.
template <class Path>
struct Pane {
  Path dir{};
  std::string path_text{};  // the path editor's text
  bool editing_path = false;
  std::vector<Path> back{};
  std::vector<Path> forward{};
  EntryList entries{};
  ShownRows rows{};  // this frame's rows, filtered and sorted (prepare_rows)
  std::set<Path> selection{};
  std::optional<std::size_t> anchor{};  // the index of the row a shift-click extends from
  bool nav_loading = false;           // a navigation waits for its listing
  bool list_loading = false;          // a re-listing is on its way
  std::optional<Rect> card_rect{};      // where the pane's card was drawn in this frame
};
using RemotePane = Pane<RemotePath>;
using LocalPane = Pane<std::filesystem::path>;

// The live refresh of the open remote folder.
struct LiveWatch {
  std::optional<RemotePath> watched_dir;
  bool live_refresh = true;
  bool refresh_pending = false;
  Clock::time_point last_refresh;
};

// The toolbar's filter and the server search it starts.
struct Search {
  std::string filter_text;
  std::string search_query;  // of the search in flight or shown
  EntryList search_results;
  bool search_mode = false;
  bool searching = false;
};

struct ViewOptions {
  theme::ThemeMode theme = theme::ThemeMode::Dark;
  bool split_local_pane = true;
  PaneSide active_pane = PaneSide::Remote;
  bool grid_view = false;
  bool show_hidden = false;
  SortColumn sort_column = SortColumn::Name;
  bool sort_ascending = true;
};

// The sidebar's remote folder tree.
struct FolderTree {
  std::set<RemotePath> expanded;
  std::map<RemotePath, std::vector<FileEntry>> children;
  std::set<RemotePath> loading;
};

struct EditorTabs {
  std::vector<EditorTab> tabs;
  std::optional<RemotePath> active;  // none: the panes are shown
};

struct Transfers {
  std::map<std::uint64_t, TransferItem> items;
  std::uint64_t next_id = 1;
  bool drawer_open = false;
};

// What is drawn over the panes.
struct Overlays {
  std::optional<ModalState> modal;
  std::optional<ContextMenu> context_menu;
  std::vector<Toast> toasts;
  std::optional<DragPayload> drag;
  std::optional<DropTarget> drop_target;  // the folder a view reported under the dragging pointer
};

struct AppState {
  SignInForm form;
  SignInStatus sign_in;
  Session session;
  RemotePane remote{.dir = RemotePath("/"), .path_text = "/"};
  LocalPane local;
  LiveWatch watch;
  Search search;
  ViewOptions view;
  FolderTree tree;
  std::vector<Bookmark> bookmarks;
  EditorTabs editors;
  Transfers transfers;
  std::optional<Clipboard> clipboard;
  Overlays overlays;
  // Every character of the texts taken in from outside, for the window's fonts.
  SeenCharacters seen_characters;
};

}  // namespace orvexa::app
