#pragma once
// What the properties of a local item need beyond platform::item_meta: its three times and
// a file opened for plain sequential reading with the system's error codes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace orvexa::platform {

// Whole seconds since 1970-01-01 UTC; none for a time before that or one the file system
// does not keep.
struct ItemTimes {
  std::optional<std::int64_t> created_unix;
  std::optional<std::int64_t> modified_unix;
  std::optional<std::int64_t> accessed_unix;
};

// The times of the item at `p` itself (a link is described, not followed).
std::optional<ItemTimes> item_times(const std::filesystem::path& p, std::error_code& ec);

// A file opened for reading from its start.
class InputFile {
 public:
  static std::optional<InputFile> open(const std::filesystem::path& p, std::error_code& ec);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Up to buf.size() bytes; 0 at the end of the file. An interrupted read is retried.
  std::size_t read(std::span<std::uint8_t> buf, std::error_code& ec);

 private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a file descriptor, or a Windows HANDLE
};

}  // namespace orvexa::platform
