/*
 * Describes an item without following links, recognizes a rename refused for crossing devices, and
 * creates empty files. `item_meta` sets or clears `ec` on each call and leaves only the time empty
 * when that alone is unknown. A caller can try a rename, ask `is_cross_device` about its error,
 * and fall back to copying.
 */
#include "platform/native_fs.hpp"

#include "platform/native_os.hpp"

namespace orvexa::platform {

#ifdef _WIN32

using native::last_error;
using native::unix_seconds;

std::optional<ItemMeta> item_meta(const std::filesystem::path& p, std::error_code& ec) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) {
    ec = last_error();
    return std::nullopt;
  }
  ec.clear();
  ItemMeta meta;
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  meta.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  meta.modified_unix = unix_seconds(data.ftLastWriteTime);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // The reparse tag is only reported by a directory search.
    WIN32_FIND_DATAW find{};
    HANDLE h = ::FindFirstFileW(p.c_str(), &find);
    if (h != INVALID_HANDLE_VALUE) {
      ::FindClose(h);
      // Only tags that stand for another name count as links. Other reparse points, and those
      // whose search fails, are typed by their directory attribute below.
      if (IsReparseTagNameSurrogate(find.dwReserved0)) {
        meta.type = ItemType::Link;
        return meta;
      }
    }
  }
  meta.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ItemType::Directory : ItemType::File;
  return meta;
}

// The raw Windows code is tested too, so the answer does not depend on the library mapping it to
// the portable one.
bool is_cross_device(std::error_code ec) {
  return ec == std::errc::cross_device_link ||
         (ec.category() == std::system_category() && ec.value() == ERROR_NOT_SAME_DEVICE);
}

std::error_code create_new_file(const std::filesystem::path& p) {
  // CREATE_NEW checks and creates in one step; a separate test for existence would leave a gap for
  // another program.
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  ::CloseHandle(h);
  return {};
}

#else

std::optional<ItemMeta> item_meta(const std::filesystem::path& p, std::error_code& ec) {
  struct stat st {};
  // `lstat` describes a link itself, so one with a missing target still succeeds, and `size` is
  // the link's own.
  if (::lstat(p.c_str(), &st) != 0) {
    ec = native::errno_error();
    return std::nullopt;
  }
  ec.clear();
  ItemMeta meta;
  if (S_ISLNK(st.st_mode)) {
    meta.type = ItemType::Link;
  } else if (S_ISDIR(st.st_mode)) {
    meta.type = ItemType::Directory;
  } else if (S_ISREG(st.st_mode)) {
    meta.type = ItemType::File;
  } else {
    meta.type = ItemType::Special;
  }
  meta.size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_sec >= 0) meta.modified_unix = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return meta;
}

bool is_cross_device(std::error_code ec) { return ec == std::errc::cross_device_link; }

std::error_code create_new_file(const std::filesystem::path& p) {
  // O_EXCL fails on anything at the path, even a link that leads nowhere.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return native::errno_error();
  ::close(fd);
  return {};
}

#endif

}  // namespace orvexa::platform
