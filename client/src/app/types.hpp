#pragma once
// The records the window state is made of, besides the protocol's and the backend's own.

#include "app/geometry.hpp"
#include "app/input.hpp"
#include "app/pane.hpp"
#include "net/transfer_control.hpp"
#include "protocol/records.hpp"
#include "remote_path/path.hpp"
#include "syntax/language.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvexa::app {

using protocol::DiskSpaceInfo;
using protocol::FileEntry;
using protocol::FileProperties;
using protocol::MountInfo;
using remote_path::RemotePath;
using Clock = std::chrono::steady_clock;

// A pinned remote folder in the sidebar; fixed ones are rebuilt at every sign-in.
struct Bookmark {
  std::string label;
  RemotePath path;
  bool fixed = false;

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

enum class ToastKind : std::uint8_t { Info = 0, Error = 1 };

struct Toast {
  std::string message;
  Clock::time_point created;
  ToastKind kind = ToastKind::Info;
};

inline constexpr std::size_t MAX_TOASTS = 6;
inline constexpr Clock::duration TOAST_LIFETIME = std::chrono::seconds(5);

enum class SortColumn : std::uint8_t { Name = 0, Size = 1, Permissions = 2, Modified = 3, Type = 4 };

// What a click on a row asks of the controller, applied after the rows were drawn.
namespace row {
struct Click {
  RemotePath path;
  std::size_t index = 0;  // in the frame's shown rows
  KeyModifiers modifiers;
};
struct Open {
  FileEntry entry;
};
}  // namespace row
using RowInteraction = std::variant<row::Click, row::Open>;

// One row on the internal clipboard or in a drag; a symbolic link is never a folder here.
struct ClipboardItem {
  PanePath path;
  bool is_dir = false;

  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

struct Clipboard {
  std::vector<ClipboardItem> items;
  PaneSide side = PaneSide::Local;  // the pane the rows come from
  bool cut = false;
};

struct TransferItem {
  std::string label{};  // a folder's name ends in "/"
  RemotePath remote_path{};
  std::filesystem::path local_path{};
  net::TransferState state{};
  net::TransferControl control{};
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  double rate = 0.0;
  bool is_download = false;
};

struct DragPayload {
  std::vector<ClipboardItem> items;
  PaneSide side = PaneSide::Local;  // the pane the rows come from
};

// The folder under the pointer during a drag; its pane is the path's.
struct DropTarget {
  PanePath folder;

  PaneSide side() const { return side_of(folder); }
  friend bool operator==(const DropTarget&, const DropTarget&) = default;
};

// One change of a text: the `erased` bytes from `offset` on give way to `inserted`.
struct TextEdit {
  std::size_t offset = 0;
  std::size_t erased = 0;
  std::string inserted;

  // Whether the erased bytes lie within `text`.
  bool fits(std::string_view text) const { return offset <= text.size() && erased <= text.size() - offset; }
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// One open remote text file.
struct EditorTab {
  RemotePath path;
  std::string name;
  std::string text;
  std::string baseline;  // the text as last loaded or saved
  // The text of the save in flight, until its answer: a second save of the same file at the
  // same time could interleave on the server.
  std::optional<std::string> saving;
  std::optional<std::string> error;
  std::uint64_t size = 0;
  bool loading = false;
  syntax::Language language = syntax::Language::PlainText;
  // Stands for the version of `text`: it changes with every change of the text and is never
  // the same for two versions, whichever tab they belong to, so a view can tell them apart.
  std::uint64_t revision = 0;

  void text_changed() { revision = next_text_revision(); }
  static std::uint64_t next_text_revision() {
    static std::uint64_t last = 0;
    return ++last;
  }

  bool is_modified() const { return !loading && !error && text != baseline; }
  bool can_save() const { return !loading && !error && !saving; }
};

inline constexpr std::uint64_t EDIT_READ_LIMIT = 4 * 1024 * 1024;

// The one open dialog.
namespace modal {
struct About {};
struct TrustServer {
  std::string server_address;
  std::string host;
  std::filesystem::path certs_dir;
  std::string fingerprint;
};
struct NewFolder {
  std::string name;
  PaneSide side = PaneSide::Local;
};
struct NewFile {
  std::string name;
  PaneSide side = PaneSide::Local;
};
struct Rename {
  PanePath path;
  std::string new_name;
};
struct Delete {
  std::vector<PanePath> paths;  // all of one pane
  PaneSide side = PaneSide::Local;
  bool permanent = true;
};
struct Compress {
  std::vector<RemotePath> paths;
  std::string archive_name;
};
struct Properties {
  std::optional<FileProperties> properties;
  PanePath path;
  std::string octal_text = "0644";
  std::optional<std::string> error;
  std::optional<std::pair<std::string, std::uint64_t>> checksum;  // digest, bytes hashed
  std::optional<std::string> checksum_error;
  std::uint32_t mode = 0644;
  bool loading = true;
  bool recursive = false;
  bool hashing = false;
};
// Unsaved editor text would be lost: asks before `then` goes ahead.
struct DiscardEdits {
  enum class Then : std::uint8_t { CloseTab, Reload, SignOut, SignIn };
  Then then = Then::CloseTab;
  RemotePath tab;                  // the tab closed or reloaded
  std::vector<std::string> names;  // the modified tabs, as the question names them
};
}  // namespace modal
using ModalState = std::variant<modal::About, modal::TrustServer, modal::NewFolder, modal::NewFile,
                                modal::Rename, modal::Delete, modal::Compress, modal::Properties,
                                modal::DiscardEdits>;

// The shown modal when it is a `Dialog`, else null.
template <class Dialog>
Dialog* open_dialog(std::optional<ModalState>& modal) {
  return modal ? std::get_if<Dialog>(&*modal) : nullptr;
}

// The open right-click menu; no entry for the pane's empty space.
struct ContextMenu {
  std::optional<FileEntry> entry;
  Vec2 pos;
  PaneSide side = PaneSide::Local;
};

}  // namespace orvexa::app
