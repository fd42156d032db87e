#pragma once
// BackendEvent: the one message from background tasks (and from the window thread itself)
// to the window. Each is a plain value, moved through the queue and applied once.

#include "error/error.hpp"
#include "local_fs/local_fs.hpp"
#include "net/local_ops.hpp"
#include "net/transfer_control.hpp"
#include "protocol/records.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::net {

using protocol::DiskSpaceInfo;
using protocol::FileEntry;
using protocol::FileProperties;
using protocol::MountInfo;
using protocol::WatchEvent;
using remote_path::RemotePath;

// A checksum as the properties dialog shows it.
struct ChecksumValue {
  std::string sha256;  // lowercase hex
  std::uint64_t bytes_hashed = 0;
  friend bool operator==(const ChecksumValue&, const ChecksumValue&) = default;
};

// Why the signed-in connection ended: the user's sign-out, or a loss (the server closed it,
// fell silent, or forgot it).
enum class DisconnectCause { SignedOut, Lost };

namespace detail {
// Alternatives of BackendEvent, in order. Results that may fail carry the user's error
// text as the Error's one message. Paths of items that may be local or remote
// (properties, checksums) travel as RemotePath like FileEntry::path does.
struct BackendEventAlternatives {
  struct LoginSucceeded {
    std::string server_address;  // as ServerEndpoint::display_address shows it
    std::string hostname;
    std::string username;
    std::string server_version;
    RemotePath home_dir;
    RemotePath root_dir;
    std::vector<MountInfo> mounts;
    std::optional<RemotePath> initial_path;  // the path part of the typed address
    bool just_enrolled = false;
  };
  struct FingerprintPrompt {
    std::string server_address;
    std::string host;
    std::filesystem::path certs_dir;  // the folder an enrollment will write
    std::string fingerprint;          // "SHA256:..."
  };
  struct LoginFailed {
    std::optional<std::uint64_t> retry_after_secs;
    std::string message;
    std::optional<std::uint32_t> attempts_remaining;
    bool cert_mismatch = false;
  };
  struct Disconnected {
    std::string message;
    DisconnectCause cause = DisconnectCause::SignedOut;
  };
  struct DirListed {
    RemotePath path;  // the server's canonical form of the folder
    std::vector<FileEntry> entries;
    std::optional<RemotePath> tree_target;  // absent for the main pane
    std::uint64_t request = 0;              // the number list_dir was given
  };
  struct SearchResults {
    std::string query;
    std::vector<FileEntry> entries;
  };
  struct RemoteOpDone {
    std::string message;
    bool refresh = true;
  };
  struct FileLoaded {
    Result<std::string> result;
    RemotePath path;
    std::uint64_t file_size = 0;
  };
  struct FileSaved {
    RemotePath path;
    std::uint64_t bytes_written = 0;
  };
  struct WatchStarted {
    RemotePath path;
  };
  struct WatchNotification {
    WatchEvent event;
  };
  struct TransferProgress {
    TransferState state;
    std::uint64_t id = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double rate = 0.0;  // bytes per second
  };
  struct UploadPathsPicked {
    std::vector<std::filesystem::path> paths;
  };
  struct DownloadDestPicked {
    RemotePath remote_path;
    std::filesystem::path local_path;
    bool is_dir = false;
  };
  struct CertsDirPicked {
    std::filesystem::path path;
  };
  struct LocalOpDone {
    std::string message;
  };
  struct PropertiesLoaded {
    Result<FileProperties> result;
    RemotePath path;  // exactly as the caller gave it
    bool remote = true;
  };
  struct ChecksumComputed {
    RemotePath path;  // exactly as the caller gave it
    Result<ChecksumValue> result;
    bool remote = true;
  };
  struct DiskUsageLoaded {
    DiskSpaceInfo info;
  };
  struct Error {
    std::string message;
    std::uint64_t listing = 0;  // the number of the listing that failed; 0 for any other failure
    // What failed, where the window waits for it: a folder tree node's listing, a search.
    std::optional<RemotePath> tree_target{};
    std::optional<std::string> search{};  // the query
  };
  // The local pane's work, done on the blocking pool.
  struct LocalListed {
    std::filesystem::path asked;                 // the folder as the window asked for it
    Result<local_fs::LocalListing> result;       // or why the folder cannot be opened
    std::uint64_t request = 0;                   // the number list_local_dir was given
  };
  struct LocalOpFinished {
    std::uint64_t id = 0;             // the number run_local_op was given
    Result<std::size_t> outcome;      // items handled, or the system's error text
  };
  struct PastedPathsRead {
    std::uint64_t id = 0;                      // the number read_pasted_paths was given
    std::vector<std::filesystem::path> paths;  // the existing local items the text names
  };
  struct UploadSourcesChecked {
    RemotePath folder;  // where they go, as check_upload_sources was given it
    std::vector<UploadSource> sources;
  };
  struct EnrollmentChecked {
    std::filesystem::path folder;
    bool enrolled = false;  // a client certificate and key are there
  };
};
}  // namespace detail

// The variants, in this order; `BackendEvent::DirListed{...}` builds one.
struct BackendEvent
    : detail::BackendEventAlternatives,
      protocol::OneOf<
          detail::BackendEventAlternatives::LoginSucceeded, detail::BackendEventAlternatives::FingerprintPrompt,
          detail::BackendEventAlternatives::LoginFailed, detail::BackendEventAlternatives::Disconnected,
          detail::BackendEventAlternatives::DirListed, detail::BackendEventAlternatives::SearchResults,
          detail::BackendEventAlternatives::RemoteOpDone, detail::BackendEventAlternatives::FileLoaded,
          detail::BackendEventAlternatives::FileSaved, detail::BackendEventAlternatives::WatchStarted,
          detail::BackendEventAlternatives::WatchNotification, detail::BackendEventAlternatives::TransferProgress,
          detail::BackendEventAlternatives::UploadPathsPicked, detail::BackendEventAlternatives::DownloadDestPicked,
          detail::BackendEventAlternatives::CertsDirPicked, detail::BackendEventAlternatives::LocalOpDone,
          detail::BackendEventAlternatives::PropertiesLoaded, detail::BackendEventAlternatives::ChecksumComputed,
          detail::BackendEventAlternatives::DiskUsageLoaded, detail::BackendEventAlternatives::Error,
          detail::BackendEventAlternatives::LocalListed, detail::BackendEventAlternatives::LocalOpFinished,
          detail::BackendEventAlternatives::PastedPathsRead, detail::BackendEventAlternatives::UploadSourcesChecked,
          detail::BackendEventAlternatives::EnrollmentChecked> {
  using OneOf::OneOf;
};

// How the Error of a failed editor save begins; the window frees the tab's Save on it.
inline constexpr std::string_view SAVE_FAILED_PREFIX = "Save failed: ";

}  // namespace orvexa::net
