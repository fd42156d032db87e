#pragma once
// A file opened for plain sequential reading or writing, without a buffer of its own: the
// transfers read and write whole 512 KiB chunks, so a library buffer would only add a copy.
// Every call blocks; the backend runs them on its blocking pool.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace orvexa::platform {

class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile() { close(); }
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Opens an existing file for reading, following links.
  static NativeFile open_read(const std::filesystem::path& p, std::error_code& ec);
  // Creates a new file for writing; fails when anything exists at `p`.
  static NativeFile create_new(const std::filesystem::path& p, std::error_code& ec);

  bool is_open() const;
  // The size of the open file.
  std::uint64_t size(std::error_code& ec) const;
  // One read of at most buf.size() bytes; 0 at the end of the file.
  std::size_t read_some(std::span<std::uint8_t> buf, std::error_code& ec);
  // Writes every byte.
  void write_all(std::span<const std::uint8_t> data, std::error_code& ec);
  // Closes the file; the error of the last write the system reports, if any.
  std::error_code close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace orvexa::platform
