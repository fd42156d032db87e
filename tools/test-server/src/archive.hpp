#pragma once
// Packing items into a .tar.gz and unpacking tar archives, with libarchive.

#include "protocol/records.hpp"
#include "refusal.hpp"

#include <locale.h>

#include <filesystem>
#include <vector>

namespace orvexa::test_server {

// While alive, libarchive reads and writes this thread's archive names as UTF-8. In the C
// locale every name beyond ASCII fails its conversion to the UTF-8 of the headers; under a
// UTF-8 locale a UTF-8 name is written as the standard UTF-8 header, and only a name that
// is not UTF-8 is kept as the bytes it is (marked hdrcharset=BINARY, with a warning that is
// no failure). The process keeps its locale.
class Utf8Names {
 public:
  Utf8Names();
  ~Utf8Names();
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

// Packs each source (with everything below a folder) under its own name into a new
// gzip-compressed tar file at `archive`, which must not exist yet. Links are stored as
// links; special files are left out. The archive appears whole or not at all.
Result<protocol::Response::OpSummary, Refusal> compress_items(const std::vector<std::filesystem::path>& sources,
                                                      const std::filesystem::path& archive);

// Unpacks the tar archive `archive` (plain or gzip-compressed; anything else is refused as
// no tar archive) into the folder `destination`. Every member is checked before
// anything is written: a member whose name, link target or hard-link target would lead
// outside the destination refuses the whole archive. Existing files are not overwritten.
Result<protocol::Response::OpSummary, Refusal> extract_archive(const std::filesystem::path& archive,
                                                       const std::filesystem::path& destination);

// Whether `member` (a path inside an archive) stays below the folder it is unpacked into.
bool member_path_is_safe(std::string_view member);
// Whether a link stored at `member` with `target` points below the unpacking folder.
bool link_target_is_safe(std::string_view member, std::string_view target);

}  // namespace orvexa::test_server
