// Operations whose modules are not in the program yet. Each does the least that keeps the
// window consistent; a module that lands moves its entries to its own file.

#include "app/app.hpp"
#include "app/drag.hpp"
#include "app/settings_files.hpp"

#include <algorithm>

namespace orvexa::app {

std::optional<AppSettings> read_settings_file() { return std::nullopt; }
std::vector<SavedProfile> read_profiles_file() { return {}; }
void OrvexaApp::save_settings() {}
void OrvexaApp::save_current_profile() {}

// ---- Rows: until sorting and the name filter come, the listings in arrival order. ----

void OrvexaApp::sort_entries(std::vector<FileEntry>&) const {}

std::vector<FileEntry> OrvexaApp::visible_remote_entries() const {
  return search_mode ? search_results : remote_entries;
}

FrameRows OrvexaApp::prepare_rows() const { return FrameRows{local_entries, visible_remote_entries()}; }

// ---- Selection, clipboard and transfer queue ----

void OrvexaApp::apply_row_interaction(PaneSide, const RowInteraction&, const std::vector<FileEntry>&) {}
std::vector<ClipboardItem> OrvexaApp::selected_local_clipboard_items(const std::vector<FileEntry>&) const {
  return {};
}
std::vector<ClipboardItem> OrvexaApp::selected_remote_clipboard_items(const std::vector<FileEntry>&) const {
  return {};
}
void OrvexaApp::copy_selection_to_clipboard(PaneSide, ClipboardOp, const FrameRows&) {}
void OrvexaApp::paste_into_pane(PaneSide) {}
void OrvexaApp::enqueue_download(const RemotePath&, bool, const std::filesystem::path&) {}
void OrvexaApp::copy_local_paths_to_remote(const std::vector<std::filesystem::path>&, const RemotePath&) {}
void OrvexaApp::copy_remote_items_to_local(const std::vector<ClipboardItem>&, const std::filesystem::path&) {}
std::filesystem::path OrvexaApp::default_download_target_dir() const { return local_dir; }
void OrvexaApp::prompt_download_as_dialog(const FileEntry&) {}
void OrvexaApp::prompt_upload_files_dialog() {}
void OrvexaApp::prompt_upload_folder_dialog() {}

std::size_t OrvexaApp::active_transfer_count() const {
  return static_cast<std::size_t>(std::count_if(transfers.begin(), transfers.end(), [](const auto& kv) {
    const auto k = kv.second.state.kind();
    return k == net::TransferState::Kind::Running || k == net::TransferState::Kind::Paused;
  }));
}

// ---- Drag and drop ----

void OrvexaApp::begin_drag(PaneSide, const FileEntry&, const std::vector<FileEntry>&) {}

std::optional<DropTarget> OrvexaApp::current_drop_target(const FrameInput& input) const {
  if (!drag) return std::nullopt;
  return resolve_drop_target(*drag, drop_target, input.pointer, local_card_rect, remote_card_rect, local_dir,
                             remote_dir);
}

void OrvexaApp::finish_drag_if_released(const FrameInput& input) {
  if (drag && input.any_button_released()) {
    drag.reset();
    drop_target.reset();
  }
}

void OrvexaApp::handle_os_dropped_files(const FrameInput&) {}

}  // namespace orvexa::app
