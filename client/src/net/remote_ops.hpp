#pragma once
// Constants and texts of the request operations that the window and tests share.

#include "remote_path/path.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::net {

// The limit every search sends, whatever the query.
inline constexpr std::uint64_t SEARCH_RESULT_LIMIT = 500;

// The editor's refusal of a binary file.
inline constexpr std::string_view NOT_UTF8_TEXT = "Binary file (not valid UTF-8). Download it instead.";

// The last component of `path` as lossy UTF-8 text, for the archive labels; none for a
// root, an empty path or a path ending in "..". A trailing "/" or "/." is skipped over.
std::optional<std::string> archive_display_name(const remote_path::RemotePath& path);

// "{label} ({items} item(s))", the text of an operation the server counted.
std::string counted_text(std::string_view label, std::uint64_t items);

// "Updated permissions to 0755 (3 item(s))": the mode's low twelve bits in octal, at least
// four digits. Without a count (a server that only said Ok) the parenthesis is left out.
std::string chmod_done_text(std::uint32_t mode, std::optional<std::uint64_t> items);
// "Updated local permissions to 0444 (1 item(s))".
std::string chmod_local_done_text(std::uint32_t mode, std::uint64_t items);

// The editor's refusal of a file larger than the read limit.
std::string too_large_to_edit_text(std::uint64_t size, std::uint64_t limit);

}  // namespace orvexa::net
