#pragma once
// OrvexaApp: the whole state of the window, built once at start and driven one frame at a time
// on the window thread. Views draw from these fields and write their effects back into them.

#include "app/launch.hpp"
#include "app/settings.hpp"
#include "app/types.hpp"
#include "brand/brand.hpp"
#include "net/remote_backend.hpp"
#include "platform/window.hpp"
#include "theme/theme.hpp"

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
  std::vector<FileEntry> local;
  std::vector<FileEntry> remote;
};

class OrvexaApp final : public platform::FrameHandler {
 public:
  using BackendFactory = std::function<Result<std::unique_ptr<net::RemoteBackend>>()>;

  // Builds the state from the launch values: settings, theme, brand, backend (whose failure is
  // the result), repaint hook, saved profiles, sign-in form, local pane, remote pane.
  static Result<std::unique_ptr<OrvexaApp>> create(platform::UiContext& ui, LaunchConfig launch,
                                                   const BackendFactory& make_backend = net::RemoteBackend::create);

  // One frame: backend events, then the signed-out page or the signed-in window.
  void update(platform::UiContext& ui) override;

  // Applies every queued backend event in arrival order, then the time-based after-steps.
  void process_backend_events();

  // Raises a toast; the oldest goes when there are more than MAX_TOASTS.
  void push_toast(std::string message, ToastKind kind);

  // ---- Backend and brand ----
  std::unique_ptr<net::RemoteBackend> backend;
  brand::BrandTextures brand;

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
  std::vector<FileEntry> remote_entries;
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
  std::vector<FileEntry> search_results;
  bool search_mode = false;
  bool searching = false;

  // ---- Local pane ----
  std::filesystem::path local_dir;
  std::string local_path_text;
  std::vector<std::filesystem::path> local_back;
  std::vector<std::filesystem::path> local_forward;
  std::vector<FileEntry> local_entries;
  std::set<std::filesystem::path> local_selection;
  std::optional<std::size_t> local_anchor;
  bool editing_local_path = false;

  // ---- Layout and view options ----
  theme::ThemeMode theme = theme::ThemeMode::Dark;
  bool split_local_pane = true;
  bool remote_pane_active = true;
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
  OrvexaApp() = default;

  void apply_backend_event(net::BackendEvent event);
  void run_event_after_steps();

  void signed_out_frame(platform::UiContext& ui);
  void signed_in_frame(platform::UiContext& ui);

  FrameRows prepare_rows() const;
  std::size_t active_transfer_count() const;
  void paint_drag(platform::UiContext& ui);
  void paint_desktop_drop_overlay();

  // Bodies of the panels and the steps that other modules draw.
  void render_signin_top_bar();
  void render_signin_footer();
  void render_signin_card();
  void handle_shortcuts(const FrameRows& rows);
  void render_top_toolbar(const FrameRows& rows);
  void render_bottom_panel(std::size_t active_transfers);
  void render_sidebar();
  void render_central(const FrameRows& rows);
  void complete_drag(const std::optional<DropTarget>& target);
  void upload_dropped_files(const std::vector<std::filesystem::path>& paths);
  void render_context_menu(const FrameRows& rows);
  void render_modals();
  void render_toasts();
};

}  // namespace orvexa::app
