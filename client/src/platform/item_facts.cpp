/*
 * Reads an item's creation, write and access times with one system call, in one body for Windows
 * and one for Linux. A failed call sets `ec` and gives none, while a single time that is not kept
 * only leaves its own field empty.
 */
#include "platform/item_facts.hpp"

#include "platform/native_os.hpp"

namespace orvexa::platform {

#ifdef _WIN32

using native::last_error;
using native::unix_seconds;

std::optional<ItemTimes> item_times(const std::filesystem::path& p, std::error_code& ec) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) {
    ec = last_error();
    return std::nullopt;
  }
  ec.clear();
  return ItemTimes{unix_seconds(data.ftCreationTime), unix_seconds(data.ftLastWriteTime),
                   unix_seconds(data.ftLastAccessTime)};
}

#else

namespace {
// Half a second before 1970 is held as -1 s plus 500000000 ns, so it gives none too.
std::optional<std::int64_t> unix_seconds(std::int64_t secs) {
  if (secs < 0) return std::nullopt;
  return secs;
}
}  // namespace

std::optional<ItemTimes> item_times(const std::filesystem::path& p, std::error_code& ec) {
  struct statx stx {};
  if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx) != 0) {
    ec = native::errno_error();
    return std::nullopt;
  }
  ec.clear();
  ItemTimes times;
  // Not every file system records a birth time.
  if (stx.stx_mask & STATX_BTIME) times.created_unix = unix_seconds(stx.stx_btime.tv_sec);
  // The mask tells which fields were filled; without the test, one left at zero would show as
  // 1970-01-01.
  if (stx.stx_mask & STATX_MTIME) times.modified_unix = unix_seconds(stx.stx_mtime.tv_sec);
  if (stx.stx_mask & STATX_ATIME) times.accessed_unix = unix_seconds(stx.stx_atime.tv_sec);
  return times;
}

#endif

}  // namespace orvexa::platform
