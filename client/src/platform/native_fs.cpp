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
  meta.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  meta.modified_unix = unix_seconds(data.ftLastWriteTime);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // The reparse tag is only reported by a directory search.
    WIN32_FIND_DATAW find{};
    HANDLE h = ::FindFirstFileW(p.c_str(), &find);
    if (h != INVALID_HANDLE_VALUE) {
      ::FindClose(h);
      if (IsReparseTagNameSurrogate(find.dwReserved0)) {
        meta.type = ItemType::Link;
        return meta;
      }
    }
  }
  meta.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ItemType::Directory : ItemType::File;
  return meta;
}

bool is_cross_device(std::error_code ec) {
  return ec == std::errc::cross_device_link ||
         (ec.category() == std::system_category() && ec.value() == ERROR_NOT_SAME_DEVICE);
}

std::string path_text_lossy(const std::filesystem::path& p) {
  const std::wstring& w = p.native();
  if (w.empty()) return {};
  // Without WC_ERR_INVALID_CHARS unpaired surrogates become U+FFFD instead of failing.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::error_code create_new_file(const std::filesystem::path& p) {
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  ::CloseHandle(h);
  return {};
}

#else

std::optional<ItemMeta> item_meta(const std::filesystem::path& p, std::error_code& ec) {
  struct stat st {};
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

std::string path_text_lossy(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

std::error_code create_new_file(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return native::errno_error();
  ::close(fd);
  return {};
}

#endif

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    }
    bool valid = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      valid = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    if (valid) {
      valid = !(len == 3 && cp < 0x800) && !(len == 4 && cp < 0x10000) && !(cp >= 0xD800 && cp <= 0xDFFF) &&
              cp <= 0x10FFFF;
    }
    if (valid) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace orvexa::platform
