#pragma once
// Local paths as UTF-8 text and back, one rule on every platform. path.string() would give
// the ANSI code page on Windows and path.u8string() throws there on what is not text.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvexa::text {

// The path as UTF-8 text, to show, to put in a message or to hand to a library that takes
// UTF-8 file names. What is not text (bytes that are not UTF-8 on POSIX, unpaired
// surrogates on Windows) becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& p);

// The path named by UTF-8 text. On POSIX the bytes are taken unchanged, so a name read from
// the disk reaches it again even when it is not UTF-8; on Windows invalid sequences become
// U+FFFD.
std::filesystem::path utf8_to_path(std::string_view text);

}  // namespace orvexa::text
