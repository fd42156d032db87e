/*
 * Conversion between native paths and UTF-8 picks its branch by the size of the native character:
 * bytes are repaired or copied, wider units go through the UTF-16 helpers.
 */
#include "text/path_text.hpp"

#include "text/utf8.hpp"

namespace orvexa::text {

namespace fs = std::filesystem;

// Both branches compile everywhere; only the one of the platform's path type runs.
constexpr bool NATIVE_IS_BYTES = sizeof(fs::path::value_type) == 1;

std::string path_to_utf8(const fs::path& p) {
  const fs::path::string_type& native = p.native();
  if constexpr (NATIVE_IS_BYTES) {
    // Repair is one-way: a name with invalid bytes cannot be found on disk again from this text.
    return to_lossy(std::string_view(reinterpret_cast<const char*>(native.data()), native.size()));
  } else {
    return utf16_to_utf8(std::u16string(native.begin(), native.end()));
  }
}

fs::path utf8_to_path(std::string_view text) {
  if constexpr (NATIVE_IS_BYTES) {
    return fs::path(fs::path::string_type(text.begin(), text.end()));
  } else {
    const std::u16string wide = utf8_to_utf16(text);
    return fs::path(fs::path::string_type(wide.begin(), wide.end()));
  }
}

}  // namespace orvexa::text
