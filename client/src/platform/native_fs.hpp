#pragma once
// The few file system facts and calls std::filesystem cannot give the same way on every
// platform: the metadata of an item itself (links and junctions not followed) and creating a
// file only when it does not exist yet.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace orvexa::platform {

enum class ItemType {
  File,
  Directory,
  Link,     // symbolic links, and on Windows every name-surrogate reparse point (junctions)
  Special,  // FIFOs, sockets, devices: never opened for copying
};

struct ItemMeta {
  ItemType type = ItemType::File;
  std::uint64_t size = 0;
  // Whole seconds since 1970-01-01 UTC; none for a time before that.
  std::optional<std::int64_t> modified_unix;
};

// Metadata of the item at `p` itself; a link is described, not followed.
std::optional<ItemMeta> item_meta(const std::filesystem::path& p, std::error_code& ec);

// Whether a rename failed only because source and target lie on different file systems or
// drives, so copying and removing would do the move.
bool is_cross_device(std::error_code ec);

// Creates an empty file, failing (and touching nothing) when something exists at `p`.
std::error_code create_new_file(const std::filesystem::path& p);

}  // namespace orvexa::platform
