#pragma once
// Listing records built from what the disk says about an item.

#include "protocol/records.hpp"
#include "refusal.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvexa::test_server {

// The MIME type guessed from a file name, or the kind of a non-file item.
std::string mime_hint(std::string_view name, protocol::EntryKind kind);

// The entry for `real` itself (a link is described, not followed), named by `remote`.
Result<protocol::FileEntry, Refusal> entry_for(const std::filesystem::path& real, const std::string& remote);

// Lists `dir` (already resolved to a folder) with entries named below `remote_dir`,
// sorted by name.
Result<std::vector<protocol::FileEntry>, Refusal> list_entries(const std::filesystem::path& dir, const std::string& remote_dir,
                                                       bool show_hidden);

// Every fact the properties dialog shows for `real` (a link is described, not followed).
// A folder's counts come from a scan of at most `scan_budget` entries.
Result<protocol::FileProperties, Refusal> properties_for(const std::filesystem::path& real, std::uint64_t scan_budget);

Result<protocol::DiskSpaceInfo, Refusal> disk_space_of(const std::filesystem::path& real);

// A name in `folder` that does not exist yet: "name", then "stem (copy).ext",
// "stem (copy 2).ext" and so on.
std::filesystem::path unique_dest(const std::filesystem::path& folder, const std::string& name);

// Joins a folder's remote text and a name.
std::string join_remote(std::string_view folder, std::string_view name);

}  // namespace orvexa::test_server
