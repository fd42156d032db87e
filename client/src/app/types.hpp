#pragma once
// The records the window state is made of, besides the protocol's and the backend's own.

#include "net/transfer_control.hpp"
#include "protocol/records.hpp"
#include "remote_path/path.hpp"
#include "syntax/language.hpp"

#include <imgui.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

struct KeyModifiers {
  bool alt = false, ctrl = false, shift = false, command = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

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
  RemotePath path;  // local rows carry their native path text, as FileEntry does
  bool is_dir = false;

  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

struct Clipboard {
  std::vector<ClipboardItem> items;
  bool from_remote = false;
  bool cut = false;
};

struct TransferItem {
  std::string label;  // a folder's name ends in "/"
  RemotePath remote_path;
  std::filesystem::path local_path;
  net::TransferState state;
  net::TransferControl control;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  double rate = 0.0;
  bool is_download = false;
};

struct DragPayload {
  std::vector<ClipboardItem> items;
  bool from_remote = false;
};

// The folder under the pointer during a drag.
struct DropTarget {
  bool remote = false;
  RemotePath folder;  // a local folder in its native text

  friend bool operator==(const DropTarget&, const DropTarget&) = default;
};

// A screen rectangle; its edges count as inside.
struct Rect {
  ImVec2 min;
  ImVec2 max;

  bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// One open remote text file.
struct EditorTab {
  RemotePath path;
  std::string name;
  std::string text;
  std::string baseline;  // the text as last loaded or saved
  std::optional<std::string> error;
  std::uint64_t size = 0;
  bool loading = false;
  syntax::Language language = syntax::Language::PlainText;

  bool is_modified() const { return !loading && !error && text != baseline; }
};

inline constexpr std::uint64_t EDIT_READ_LIMIT = 4 * 1024 * 1024;

// The one open dialog. `remote` is true for the server pane.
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
  bool remote = false;
};
struct NewFile {
  std::string name;
  bool remote = false;
};
struct Rename {
  RemotePath path;
  std::string new_name;
  bool remote = false;
};
struct Delete {
  std::vector<RemotePath> paths;
  bool remote = false;
  bool permanent = true;
};
struct Compress {
  std::vector<RemotePath> paths;
  std::string archive_name;
};
struct Properties {
  std::optional<FileProperties> properties;
  RemotePath path;
  std::string octal_text = "0644";
  std::optional<std::string> error;
  std::optional<std::pair<std::string, std::uint64_t>> checksum;  // digest, bytes hashed
  std::optional<std::string> checksum_error;
  std::uint32_t mode = 0644;
  bool remote = false;
  bool loading = true;
  bool recursive = false;
  bool hashing = false;
};
}  // namespace modal
using ModalState = std::variant<modal::About, modal::TrustServer, modal::NewFolder, modal::NewFile,
                                modal::Rename, modal::Delete, modal::Compress, modal::Properties>;

// The open right-click menu; no entry for the pane's empty space.
struct ContextMenu {
  std::optional<FileEntry> entry;
  ImVec2 pos;
  bool remote = false;
};

}  // namespace orvexa::app
