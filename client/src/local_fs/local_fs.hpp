#pragma once
// The local pane's work on the local disk. Plain synchronous calls: the window thread waits
// for them and shows any message itself. Failures carry the system's error text alone
// ("No such file or directory (os error 2)"), because the window puts them after its own
// prefix ("Local paste failed: ...").

#include "error/error.hpp"
#include "platform/native_fs.hpp"
#include "protocol/records.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace orvexa::local_fs {

using std::filesystem::path;

struct LocalListing {
  path dir;  // the folder as it should be shown (canonical, no verbatim prefix)
  std::vector<protocol::FileEntry> entries;
};

// The folder's entries in display order: folders first, then by lower-cased name. Fails
// only when the folder cannot be opened; unreadable entries are left out.
Result<LocalListing> list_local_dir(const path& dir, bool show_hidden);

// The row of one local item from its own metadata (links not followed).
protocol::FileEntry entry_from_meta(const path& p, const platform::ItemMeta& meta);

// Stable sort into display order: `Directory` rows first, then by the full Unicode lower-case
// of the name compared byte by byte in UTF-8; ties keep their order.
void sort_for_display(std::vector<protocol::FileEntry>& entries);

// A path in `folder` for `name` that does not exist yet: the name itself, else with
// " (copy)", then " (copy 2)" ... " (copy 9999)" before the extension, else "{name}.copy".
path unique_dest(const path& folder, std::string_view name);

// Copies a file, or a folder with everything below it, to `target`. Links and special
// files (FIFOs, sockets, devices) are skipped, never followed or opened.
Status copy_recursive(const path& source, const path& target);

// Copies each source into `folder` under a collision-free name. Drive roots and copies of a
// folder into itself are skipped and not counted. Stops at the first failure.
Result<std::size_t> copy_local_items(const std::vector<path>& sources, const path& folder);

// Moves each source into `folder`; across file systems by copying and then removing the
// source. Items already in `folder`, roots and moves into themselves are skipped.
Result<std::size_t> move_local_items(const std::vector<path>& sources, const path& folder);

// Removes each path permanently (a folder with its contents, a link as itself).
Result<std::size_t> delete_local(const std::vector<path>& paths);

// Renames `from` to `to`. Unlike the bare system call it refuses to replace another item.
Status rename_local(const path& from, const path& to);

// Creates an empty file and its missing parent folders; an existing file is an error.
Status create_local_file(const path& p);

// The folder the local pane opens in: the user's home, else the system's root ("C:\").
path default_local_dir();

// (label, root) of each local drive root, in order.
std::vector<std::pair<std::string, path>> local_drive_roots();

// Local paths from pasted text: one path or "file://" URL per line; lines that are blank,
// comments, "copy" or "cut", relative, or naming nothing that exists are dropped.
std::vector<path> parse_pasted_local_paths(std::string_view text);

// Whether `name` (UTF-8) is one plain file name that stays inside any folder it is joined
// to: not empty, not "." or "..", no NUL, no separator, and on Windows no drive or stream
// designator (":"). Names that come from a server go through it before touching the disk.
bool is_plain_name(std::string_view name);

// `folder` joined with a name that came from the server, when that name is one plain file
// name; an error naming it otherwise. Whoever builds the local path of a download from a
// server's name goes through this.
Result<path> local_download_target(const path& folder, std::string_view name);

// The error for a name from the server that is not one plain file name.
Error not_a_plain_name(std::string_view name);

// The system's error text, with its code, as every function here reports it.
Error io_error(std::error_code ec);

// Entries a folder walk for properties examines before it reports a partial count.
inline constexpr std::uint64_t PROPERTIES_SCAN_BUDGET = 250'000;
// Read buffer of the local SHA-256; memory use does not grow with the file.
inline constexpr std::size_t HASH_BUFFER_SIZE = 262'144;
// The mode every local item reports: the local pane shows no owner modes.
inline constexpr std::uint32_t LOCAL_PERMISSIONS = 0644;

// Every fact the properties dialog shows for a local item (a link at `p` is described,
// not followed). A folder's counts come from a walk of at most PROPERTIES_SCAN_BUDGET
// entries; an unreadable part or a cut walk sets `partial_scan` instead of failing.
// Blocking: run it on the blocking pool.
Result<protocol::FileProperties> local_file_properties(const path& p);

struct Sha256Sum {
  std::string hex;  // 64 lowercase hexadecimal characters
  std::uint64_t bytes_hashed = 0;
};
// The SHA-256 of a file's content, read through one HASH_BUFFER_SIZE buffer. Blocking.
Result<Sha256Sum> local_compute_sha256(const path& p);

// Makes the item (links followed) read-only exactly when the owner-write bit of `mode` is
// clear, writable for its owner otherwise; no other bit has an effect. Returns the number
// of items changed, always 1: a folder's contents are never touched. Blocking.
Result<std::size_t> local_chmod(const path& p, std::uint32_t mode);

namespace detail {

using RenameFn = std::function<std::error_code(const path& from, const path& to)>;

// move_local_items with the rename step supplied, so the cross-device fallback can be driven
// on a single file system.
Result<std::size_t> move_local_items(const std::vector<path>& sources, const path& folder, const RenameFn& rename);

// Adds the owner's write permission (and nothing else) so a read-only item can be removed.
// Returns the permissions it had, or none when it was already writable or could not be changed.
std::optional<std::filesystem::perms> grant_owner_write(const path& p);

// local_file_properties with the walk's budget supplied.
Result<protocol::FileProperties> local_file_properties(const path& p, std::uint64_t scan_budget);

// a + b, or the largest u64 when that does not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace detail

}  // namespace orvexa::local_fs
