#pragma once
// Domain to ASCII for URL hosts: UTS #46 processing, non-transitional, without the hyphen,
// STD3 and DNS length checks, as the WHATWG URL Standard asks. Internal to the endpoint module.

#include <optional>
#include <string>
#include <string_view>

namespace orvexa::endpoint::detail {

// The ASCII form of a valid UTF-8 domain, or none when UTS #46 processing fails. The caller
// checks the result for emptiness and forbidden code points.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace orvexa::endpoint::detail
