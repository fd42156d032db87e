/*
 * Wraps one owned system handle, a HANDLE on Windows and a descriptor elsewhere, for reading or
 * writing front to back. The two open functions return a closed object and set `ec` on failure, so
 * callers test either before going on. The handle has one owner: moving empties the source, and
 * `close` empties the object before it releases the handle. The calls take no lock, and reads and
 * writes advance the position kept with the open file.
 */
#include "platform/native_file.hpp"

#include <algorithm>
#include <utility>

#include "platform/native_os.hpp"

namespace orvexa::platform {

#ifdef _WIN32

using native::last_error;

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

// Closes the file held so far and drops that result; call `close` first where its error matters.
NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

NativeFile NativeFile::open_read(const std::filesystem::path& p, std::error_code& ec) {
  NativeFile f;
  // Others may go on writing, renaming or deleting the file while it is read.
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // Failure is INVALID_HANDLE_VALUE, not null; it is never stored, since `is_open` and `close`
  // test for null.
  if (h == INVALID_HANDLE_VALUE) {
    ec = last_error();
    return f;
  }
  ec.clear();
  f.handle_ = h;
  return f;
}

NativeFile NativeFile::create_new(const std::filesystem::path& p, std::error_code& ec) {
  NativeFile f;
  // Without FILE_SHARE_WRITE nobody else can open the file for writing meanwhile, but it can still
  // be renamed or deleted.
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = last_error();
    return f;
  }
  ec.clear();
  f.handle_ = h;
  return f;
}

bool NativeFile::is_open() const { return handle_ != nullptr; }

std::uint64_t NativeFile::size(std::error_code& ec) const {
  LARGE_INTEGER n{};
  if (!::GetFileSizeEx(static_cast<HANDLE>(handle_), &n)) {
    ec = last_error();
    return 0;
  }
  ec.clear();
  return static_cast<std::uint64_t>(n.QuadPart);
}

// May return less than asked before the end of the file, so callers loop until 0. An empty buffer
// gives 0 as well.
std::size_t NativeFile::read_some(std::span<std::uint8_t> buf, std::error_code& ec) {
  DWORD got = 0;
  // The count is a 32-bit DWORD: uncapped, a 4 GiB buffer would turn into 0 and look like the end
  // of the file.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
  if (!::ReadFile(static_cast<HANDLE>(handle_), buf.data(), want, &got, nullptr)) {
    ec = last_error();
    return 0;
  }
  ec.clear();
  return got;
}

// On an error, part of the data may already be in the file.
void NativeFile::write_all(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  while (!data.empty()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(static_cast<HANDLE>(handle_), data.data(), want, &put, nullptr)) {
      ec = last_error();
      return;
    }
    // Goes on after the bytes that were taken, as one call may take fewer than asked.
    data = data.subspan(put);
  }
}

std::error_code NativeFile::close() {
  if (!handle_) return {};
  HANDLE h = static_cast<HANDLE>(std::exchange(handle_, nullptr));
  if (!::CloseHandle(h)) return last_error();
  return {};
}

#else

using native::errno_error;

NativeFile::NativeFile(NativeFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NativeFile NativeFile::open_read(const std::filesystem::path& p, std::error_code& ec) {
  NativeFile f;
  f.fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd_ < 0) {
    ec = errno_error();
    return f;
  }
  ec.clear();
  (void)::posix_fadvise(f.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return f;
}

NativeFile NativeFile::create_new(const std::filesystem::path& p, std::error_code& ec) {
  NativeFile f;
  // O_EXCL makes the check and the creation one step, and also refuses a link whose target is
  // missing. The umask narrows the 0666.
  f.fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.fd_ < 0) {
    ec = errno_error();
    return f;
  }
  ec.clear();
  return f;
}

bool NativeFile::is_open() const { return fd_ >= 0; }

std::uint64_t NativeFile::size(std::error_code& ec) const {
  struct stat st {};
  // Asks the descriptor, not the path, so a rename since opening does not matter.
  if (::fstat(fd_, &st) != 0) {
    ec = errno_error();
    return 0;
  }
  ec.clear();
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t NativeFile::read_some(std::span<std::uint8_t> buf, std::error_code& ec) {
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) {
      ec.clear();
      return static_cast<std::size_t>(n);
    }
    // A signal that came before any byte was read is no failure; the read is tried again.
    if (errno != EINTR) {
      ec = errno_error();
      return 0;
    }
  }
}

void NativeFile::write_all(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = errno_error();
      return;
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
}

std::error_code NativeFile::close() {
  if (fd_ < 0) return {};
  // Emptied first, so a second `close` or the destructor cannot close a number the system has
  // since given to another file.
  int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is gone even after EINTR, so the call is not repeated.
  if (::close(fd) != 0 && errno != EINTR) return errno_error();
  return {};
}

#endif

}  // namespace orvexa::platform
