#pragma once
// Unicode case mapping, from the platform: ICU on Linux, the system's own tables on Windows.

#include <string>
#include <string_view>

namespace orvexa::platform {

// Full Unicode lower case, language-neutral, with the final-sigma rule: "Ärger" gives "ärger",
// "ΣΊΣΥΦΟΣ" gives "σίσυφος". Invalid UTF-8 comes back with U+FFFD in place of each bad sequence.
std::string lower_case(std::string_view utf8);

}  // namespace orvexa::platform
