#include "platform/item_facts.hpp"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvexa::platform {

namespace {
constexpr std::intptr_t kClosed = -1;
}

#ifdef _WIN32

namespace {
std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// FILETIME counts 100 ns ticks from 1601-01-01; zero means the time is not kept.
std::optional<std::int64_t> unix_seconds(FILETIME ft) {
  constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;
  const std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
  if (ticks < kEpochTicks) return std::nullopt;
  return static_cast<std::int64_t>((ticks - kEpochTicks) / 10000000ULL);
}
}  // namespace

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

std::optional<InputFile> InputFile::open(const std::filesystem::path& p, std::error_code& ec) {
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = last_error();
    return std::nullopt;
  }
  ec.clear();
  return InputFile(reinterpret_cast<std::intptr_t>(h));
}

InputFile::~InputFile() {
  if (handle_ != kClosed) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t InputFile::read(std::span<std::uint8_t> buf, std::error_code& ec) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buf.data(), want, &got, nullptr)) {
    ec = last_error();
    return 0;
  }
  ec.clear();
  return got;
}

#else

namespace {
std::optional<std::int64_t> unix_seconds(std::int64_t secs) {
  if (secs < 0) return std::nullopt;
  return secs;
}
}  // namespace

std::optional<ItemTimes> item_times(const std::filesystem::path& p, std::error_code& ec) {
  struct statx stx {};
  if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx) != 0) {
    ec = {errno, std::generic_category()};
    return std::nullopt;
  }
  ec.clear();
  ItemTimes times;
  // Not every file system records a birth time.
  if (stx.stx_mask & STATX_BTIME) times.created_unix = unix_seconds(stx.stx_btime.tv_sec);
  if (stx.stx_mask & STATX_MTIME) times.modified_unix = unix_seconds(stx.stx_mtime.tv_sec);
  if (stx.stx_mask & STATX_ATIME) times.accessed_unix = unix_seconds(stx.stx_atime.tv_sec);
  return times;
}

std::optional<InputFile> InputFile::open(const std::filesystem::path& p, std::error_code& ec) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = {errno, std::generic_category()};
    return std::nullopt;
  }
  ec.clear();
  return InputFile(fd);
}

InputFile::~InputFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

std::size_t InputFile::read(std::span<std::uint8_t> buf, std::error_code& ec) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buf.data(), buf.size());
    if (n >= 0) {
      ec.clear();
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      ec = {errno, std::generic_category()};
      return 0;
    }
  }
}

#endif

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    InputFile dropped(std::move(*this));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

}  // namespace orvexa::platform
