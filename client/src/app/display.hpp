#pragma once
// Small display helpers the views share: dates, shortened names, entry symbols.

#include "protocol/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::app {

// Local time as "%Y-%m-%d %H:%M"; "—" for no time or one outside the calendar's range.
std::string format_timestamp(std::optional<std::int64_t> unix_seconds);

// At most `max` characters (Unicode scalar values): a longer text keeps its first max - 1 and
// ends in "…".
std::string truncate_name(std::string_view text, std::size_t max);

// The symbol shown before an entry, by kind and MIME hint.
std::string_view entry_icon(const protocol::FileEntry& entry);

}  // namespace orvexa::app
