#pragma once
// Every record exchanged with the server, and the listing and property records the local
// pane builds too. The encoding is positional: the order of variants and of fields below is
// the wire contract with the peer, so never reorder, insert or remove anything.
//
// Variants with payloads are std::variant alternatives wrapped in a small struct, so that
// `Request::ListDir{...}` reads like the protocol and each record is its own type.
// Request and StreamChunk deliberately have no debug text or stream operator: a request
// may carry a password.

#include "remote_path/path.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvexa::protocol {

using remote_path::RemotePath;

// The largest chunk an upload or an editor save sends.
inline constexpr std::size_t TRANSFER_CHUNK_SIZE = 524'288;
// The read limit the window passes when it opens a file in the editor.
inline constexpr std::uint64_t EDIT_READ_LIMIT = 4'194'304;

// Shared shape of the sum types: a variant plus the few accessors callers need.
template <typename... Alternatives>
struct OneOf {
  using Variant = std::variant<Alternatives...>;
  Variant value;

  OneOf() = default;
  template <typename T>
    requires(std::is_constructible_v<Variant, T &&> && !std::is_base_of_v<OneOf, std::remove_cvref_t<T>>)
  OneOf(T&& v) : value(std::forward<T>(v)) {}  // implicit by design

  template <typename T>
  bool is() const noexcept { return std::holds_alternative<T>(value); }
  template <typename T>
  const T* get_if() const noexcept { return std::get_if<T>(&value); }
  template <typename T>
  T* get_if() noexcept { return std::get_if<T>(&value); }
  // The variant's wire index.
  std::size_t index() const noexcept { return value.index(); }

  friend bool operator==(const OneOf&, const OneOf&) = default;
};

enum class EntryKind : std::uint32_t { File = 0, Directory = 1, Symlink = 2, Other = 3 };

enum class ErrorCode : std::uint32_t {
  NotFound = 0,
  PermissionDenied = 1,
  AlreadyExists = 2,
  InvalidPath = 3,
  NotADirectory = 4,
  IsADirectory = 5,
  Unauthorized = 6,
  RateLimited = 7,
  IoError = 8,
  ProtocolError = 9,
};

struct MountInfo {
  RemotePath mount_point{};
  std::string fs_type{};
  std::string label{};
  friend bool operator==(const MountInfo&, const MountInfo&) = default;
};

struct DiskSpaceInfo {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  std::uint64_t available_bytes = 0;  // what an unprivileged user may still use

  // Used share in 0..1, from total and available space.
  float used_fraction() const;

  friend bool operator==(const DiskSpaceInfo&, const DiskSpaceInfo&) = default;
};

// The bits of a POSIX mode a user may change: permissions, set-user-ID, set-group-ID and
// sticky. What the properties show and a chmod sends.
inline constexpr std::uint32_t PERMISSION_BITS = 07777;

struct FileEntry {
  std::string name{};
  RemotePath path{};
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // POSIX mode bits
  std::optional<std::int64_t> modified_unix{};
  std::optional<RemotePath> symlink_target{};
  std::string mime_hint{};
  bool is_hidden = false;

  // Whether the file opens in the text editor.
  bool is_likely_text() const;
  // Ten characters: the kind, then three rwx triplets ("-rwxr-xr-x").
  std::string format_permissions() const;

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct FileProperties {
  std::string name{};
  RemotePath path{};
  std::optional<RemotePath> parent{};
  EntryKind kind = EntryKind::File;
  std::string mime_type{};
  std::uint64_t size_bytes = 0;
  std::uint64_t disk_usage_bytes = 0;
  std::uint64_t file_count = 0;
  std::uint64_t dir_count = 0;
  bool partial_scan = false;
  std::uint32_t permissions = 0;
  std::optional<std::uint32_t> owner_uid{};
  std::optional<std::string> owner_name{};
  std::optional<std::uint32_t> group_gid{};
  std::optional<std::string> group_name{};
  std::optional<std::int64_t> created_unix{};
  std::optional<std::int64_t> modified_unix{};
  std::optional<std::int64_t> accessed_unix{};
  std::optional<std::uint64_t> inode{};
  std::optional<std::uint64_t> hard_links{};
  std::optional<RemotePath> symlink_target{};
  bool is_hidden = false;
  bool is_readonly = false;
  std::optional<DiskSpaceInfo> disk_space{};

  std::string format_permissions() const;

  friend bool operator==(const FileProperties&, const FileProperties&) = default;
};

// A byte count as text with B, KB, MB, GB, TB or PB ("1.50 KB").
std::string format_size(std::uint64_t bytes);

namespace detail {
// Alternatives of Request, in wire order.
struct RequestAlternatives {
  friend bool operator==(const RequestAlternatives&, const RequestAlternatives&) = default;
  struct Hello {
    std::string client_version{};
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Login {
    std::string client_version{};
    std::string username{};
    std::string password{};
    friend bool operator==(const Login&, const Login&) = default;
  };
  struct EnrollClient {
    std::string client_version{};
    std::string username{};
    std::string password{};
    std::string client_name{};
    friend bool operator==(const EnrollClient&, const EnrollClient&) = default;
  };
  struct ListDir {
    RemotePath path{};
    bool show_hidden = false;
    friend bool operator==(const ListDir&, const ListDir&) = default;
  };
  struct Stat {
    RemotePath path{};
    friend bool operator==(const Stat&, const Stat&) = default;
  };
  struct CreateDir {
    RemotePath path{};
    friend bool operator==(const CreateDir&, const CreateDir&) = default;
  };
  struct CreateFile {
    RemotePath path{};
    friend bool operator==(const CreateFile&, const CreateFile&) = default;
  };
  struct Rename {
    RemotePath from{};
    RemotePath to{};
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  struct Copy {
    std::vector<RemotePath> sources{};
    RemotePath destination{};
    friend bool operator==(const Copy&, const Copy&) = default;
  };
  struct Move {
    std::vector<RemotePath> sources{};
    RemotePath destination{};
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Delete {
    std::vector<RemotePath> paths{};
    bool to_trash = false;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct Search {
    RemotePath path{};
    std::string query{};
    std::uint64_t max_results = 0;
    friend bool operator==(const Search&, const Search&) = default;
  };
  struct StreamRead {
    RemotePath path{};
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> limit{};
    friend bool operator==(const StreamRead&, const StreamRead&) = default;
  };
  struct StreamWrite {
    RemotePath path{};
    std::uint64_t offset = 0;
    bool truncate = false;
    std::optional<std::uint64_t> total_size{};
    friend bool operator==(const StreamWrite&, const StreamWrite&) = default;
  };
  struct WatchDir {
    RemotePath path{};
    friend bool operator==(const WatchDir&, const WatchDir&) = default;
  };
  struct Properties {
    RemotePath path{};
    friend bool operator==(const Properties&, const Properties&) = default;
  };
  struct ComputeChecksum {
    RemotePath path{};
    friend bool operator==(const ComputeChecksum&, const ComputeChecksum&) = default;
  };
  struct Chmod {
    RemotePath path{};
    std::uint32_t mode = 0;
    bool recursive = false;
    friend bool operator==(const Chmod&, const Chmod&) = default;
  };
  struct Compress {
    std::vector<RemotePath> sources{};
    RemotePath archive{};
    friend bool operator==(const Compress&, const Compress&) = default;
  };
  struct Extract {
    RemotePath archive{};
    RemotePath destination{};
    friend bool operator==(const Extract&, const Extract&) = default;
  };
  struct DiskUsage {
    RemotePath path{};
    friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
  };
};

// Alternatives of Response, in wire order. Stat, SearchResults, Properties and DiskUsage
// carry one unnamed payload on the wire; here it has a field name of its own.
struct ResponseAlternatives {
  friend bool operator==(const ResponseAlternatives&, const ResponseAlternatives&) = default;
  struct Hello {
    std::string server_version{};
    std::string hostname{};
    RemotePath home_dir{};
    RemotePath root_dir{};
    std::vector<MountInfo> mounts{};
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct LoginOk {
    std::string server_version{};
    std::string hostname{};
    std::string username{};
    RemotePath home_dir{};
    RemotePath root_dir{};
    std::vector<MountInfo> mounts{};
    friend bool operator==(const LoginOk&, const LoginOk&) = default;
  };
  struct EnrollOk {
    std::string ca_cert_pem{};
    std::string client_cert_pem{};
    std::string client_key_pem{};  // never printed
    std::string hostname{};
    friend bool operator==(const EnrollOk&, const EnrollOk&) = default;
  };
  struct AuthFailed {
    std::string message{};
    std::optional<std::uint64_t> retry_after_secs{};
    std::optional<std::uint32_t> attempts_remaining{};
    friend bool operator==(const AuthFailed&, const AuthFailed&) = default;
  };
  struct DirListing {
    RemotePath path{};
    RemotePath canonical_path{};
    std::vector<FileEntry> entries{};
    friend bool operator==(const DirListing&, const DirListing&) = default;
  };
  struct Stat {
    FileEntry entry{};
    friend bool operator==(const Stat&, const Stat&) = default;
  };
  struct Ok {
    friend bool operator==(const Ok&, const Ok&) = default;
  };
  struct OpSummary {
    std::uint64_t items_processed = 0;
    std::uint64_t bytes_processed = 0;
    friend bool operator==(const OpSummary&, const OpSummary&) = default;
  };
  struct SearchResults {
    std::vector<FileEntry> entries{};
    friend bool operator==(const SearchResults&, const SearchResults&) = default;
  };
  struct StreamMeta {
    std::uint64_t total_size = 0;
    std::uint64_t offset = 0;
    friend bool operator==(const StreamMeta&, const StreamMeta&) = default;
  };
  struct WriteReady {
    friend bool operator==(const WriteReady&, const WriteReady&) = default;
  };
  struct WriteComplete {
    std::uint64_t bytes_written = 0;
    friend bool operator==(const WriteComplete&, const WriteComplete&) = default;
  };
  struct WatchStarted {
    RemotePath path{};
    friend bool operator==(const WatchStarted&, const WatchStarted&) = default;
  };
  struct Error {
    ErrorCode code = ErrorCode::NotFound;
    std::string message{};
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct Properties {
    FileProperties properties{};
    friend bool operator==(const Properties&, const Properties&) = default;
  };
  struct Checksum {
    RemotePath path{};
    std::string sha256{};
    std::uint64_t bytes_hashed = 0;
    friend bool operator==(const Checksum&, const Checksum&) = default;
  };
  struct DiskUsage {
    DiskSpaceInfo info{};
    friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
  };
};

// Alternatives of WatchEvent, in wire order.
struct WatchEventAlternatives {
  friend bool operator==(const WatchEventAlternatives&, const WatchEventAlternatives&) = default;
  struct FileCreated {
    RemotePath path{};
    friend bool operator==(const FileCreated&, const FileCreated&) = default;
  };
  struct FileModified {
    RemotePath path{};
    friend bool operator==(const FileModified&, const FileModified&) = default;
  };
  struct FileRemoved {
    RemotePath path{};
    friend bool operator==(const FileRemoved&, const FileRemoved&) = default;
  };
  struct FileRenamed {
    std::optional<RemotePath> from{};
    std::optional<RemotePath> to{};
    friend bool operator==(const FileRenamed&, const FileRenamed&) = default;
  };
  // The folder must be listed again.
  struct Rescan {
    RemotePath path{};
    friend bool operator==(const Rescan&, const Rescan&) = default;
  };
};
}  // namespace detail

// One client request (21 variants).
struct Request : detail::RequestAlternatives,
                 OneOf<detail::RequestAlternatives::Hello, detail::RequestAlternatives::Login,
                       detail::RequestAlternatives::EnrollClient, detail::RequestAlternatives::ListDir,
                       detail::RequestAlternatives::Stat, detail::RequestAlternatives::CreateDir,
                       detail::RequestAlternatives::CreateFile, detail::RequestAlternatives::Rename,
                       detail::RequestAlternatives::Copy, detail::RequestAlternatives::Move,
                       detail::RequestAlternatives::Delete, detail::RequestAlternatives::Search,
                       detail::RequestAlternatives::StreamRead, detail::RequestAlternatives::StreamWrite,
                       detail::RequestAlternatives::WatchDir, detail::RequestAlternatives::Properties,
                       detail::RequestAlternatives::ComputeChecksum, detail::RequestAlternatives::Chmod,
                       detail::RequestAlternatives::Compress, detail::RequestAlternatives::Extract,
                       detail::RequestAlternatives::DiskUsage> {
  using OneOf::OneOf;
  friend bool operator==(const Request&, const Request&) = default;
};

// One server reply (17 variants).
struct Response : detail::ResponseAlternatives,
                  OneOf<detail::ResponseAlternatives::Hello, detail::ResponseAlternatives::LoginOk,
                        detail::ResponseAlternatives::EnrollOk, detail::ResponseAlternatives::AuthFailed,
                        detail::ResponseAlternatives::DirListing, detail::ResponseAlternatives::Stat,
                        detail::ResponseAlternatives::Ok, detail::ResponseAlternatives::OpSummary,
                        detail::ResponseAlternatives::SearchResults, detail::ResponseAlternatives::StreamMeta,
                        detail::ResponseAlternatives::WriteReady, detail::ResponseAlternatives::WriteComplete,
                        detail::ResponseAlternatives::WatchStarted, detail::ResponseAlternatives::Error,
                        detail::ResponseAlternatives::Properties, detail::ResponseAlternatives::Checksum,
                        detail::ResponseAlternatives::DiskUsage> {
  using OneOf::OneOf;
  friend bool operator==(const Response&, const Response&) = default;
};

// One change in a watched folder (5 variants).
struct WatchEvent : detail::WatchEventAlternatives,
                    OneOf<detail::WatchEventAlternatives::FileCreated, detail::WatchEventAlternatives::FileModified,
                          detail::WatchEventAlternatives::FileRemoved, detail::WatchEventAlternatives::FileRenamed,
                          detail::WatchEventAlternatives::Rescan> {
  using OneOf::OneOf;
  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

// One piece of a file stream; the last piece has `eof` set (an empty file is one empty
// piece with `eof`).
struct StreamChunk {
  std::vector<std::uint8_t> data{};
  bool eof = false;
  friend bool operator==(const StreamChunk&, const StreamChunk&) = default;
};

}  // namespace orvexa::protocol
