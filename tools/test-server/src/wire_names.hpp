#pragma once
// Names from the disk as the wire can carry them. A name on the disk may hold any bytes
// but '/' and NUL; a protocol path or text holds only UTF-8. What cannot be sent is left
// out of what the client sees, so one such name does not cost it the whole folder.

#include "protocol/records.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvexa::test_server {

// Whether `name`, an entry of `folder`, can be sent. When it cannot, one line naming the
// entry lossily goes to the log, and the caller leaves the entry out.
bool sendable_entry(std::string_view folder, std::string_view name);

// The target of the link `link` as a path the wire can carry; none (and one line in the
// log) when the target is not UTF-8.
std::optional<protocol::RemotePath> sendable_link_target(std::string_view link, std::string target);

}  // namespace orvexa::test_server
