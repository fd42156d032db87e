#pragma once
// What the properties of a local item need beyond platform::item_meta: its three times.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace orvexa::platform {

// Whole seconds since 1970-01-01 UTC; none for a time before that or one the file system
// does not keep.
struct ItemTimes {
  std::optional<std::int64_t> created_unix;
  std::optional<std::int64_t> modified_unix;
  std::optional<std::int64_t> accessed_unix;
};

// The times of the item at `p` itself (a link is described, not followed).
std::optional<ItemTimes> item_times(const std::filesystem::path& p, std::error_code& ec);

}  // namespace orvexa::platform
