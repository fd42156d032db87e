#pragma once
// Whole-file reads and replacing writes for the tls module, with the system's error texts.

#include "error/error.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::tls::detail {

// The largest file read_file takes: far above any certificate chain or key, and a bound
// on what a planted giant file can make the program hold.
inline constexpr std::size_t MAX_READ_FILE_BYTES = 1024 * 1024;

// A file read through an 8 KiB buffer. Failing to open and failing to read are told apart,
// as callers word them differently. A file larger than MAX_READ_FILE_BYTES is refused as
// a read failure once that many bytes have been read, not after it was read whole.
struct FileText {
  bool opened = false;
  std::string text;
  std::optional<Error> error;  // set when opening or reading failed
};
FileText read_file(const std::filesystem::path& path);

// The whole file, or the plain I/O error.
Result<std::string> read_text(const std::filesystem::path& path);

// Writes `text` to a temporary file beside `target` and renames it over `target`, so a
// reader (or a crash) sees the old file or the whole new one. An `owner_only` file is
// restricted to its owner before any byte of it is written.
Status replace_file(const std::filesystem::path& target, std::string_view text, bool owner_only);

}  // namespace orvexa::tls::detail
