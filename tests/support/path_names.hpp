#pragma once
// Local paths as text in tests, split the way this system splits them.

#include <string>
#include <string_view>

namespace orvexa::test_support {

// The separators of a local path: '/' everywhere, and '\' too on Windows.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// The last component of `path`: the text after its last separator (all of it when it has none).
inline std::string last_component(std::string_view path) {
  return std::string(path.substr(path.find_last_of(kPathSeparators) + 1));
}

}  // namespace orvexa::test_support
