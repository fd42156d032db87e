/*
 * Downloads reach the disk through a temporary that replaces its destination by a rename.
 * create_target opens it, the caller writes to its file, and then exactly one of complete_target
 * or discard_target ends it. write_whole_file runs that whole sequence for data already in memory.
 */
#include "net/local_target.hpp"

#include "net/transfer_io.hpp"
#include "text/path_text.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

namespace orvexa::net {

namespace fs = std::filesystem;

namespace {

// Adding an odd step and multiplying by an odd factor are both reversible modulo 2^32, so a run
// repeats a suffix only after 2^32 calls.
std::string temp_suffix() {
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  return fmt::format(".{:08x}.part", static_cast<std::uint32_t>(counter.fetch_add(0x9e3779b9) * 0x2545f491));
}

// A hidden name beside the destination, short enough for any file system.
fs::path temp_path_for(const fs::path& final) {
  const std::string name = text::path_to_utf8(final.filename());
  // With a three-byte character at bytes 199 to 201, keep steps from 200 back to 199 and drops it
  // whole. The dot and the 14-byte suffix bring the longest name to 215 bytes.
  std::size_t keep = std::min<std::size_t>(name.size(), 200);
  while (keep > 0 && keep < name.size() && text::is_continuation(name[keep])) --keep;  // whole characters
  return final.parent_path() / text::utf8_to_path("." + name.substr(0, keep) + temp_suffix());
}

}  // namespace

Result<LocalTarget> create_target(const fs::path& local, TransferScope scope) {
  std::error_code ec;
  if (scope == TransferScope::SingleFile && local.has_parent_path()) {
    fs::create_directories(local.parent_path(), ec);
    if (ec) return detail::system_error(ec);
  }
  // The destination itself is only replaced at the end; a folder there can never be.
  if (fs::is_directory(fs::symlink_status(local, ec))) {
    return detail::system_error(std::make_error_code(std::errc::is_a_directory));
  }
  LocalTarget target;
  target.final = local;
  // Only a name collision is worth another suffix; the ninth one, or any other error, ends the
  // loop.
  for (int attempt = 0;; ++attempt) {
    target.temp = temp_path_for(local);
    target.file = platform::NativeFile::create_new(target.temp, ec);
    if (!ec) return target;
    if (ec != std::errc::file_exists || attempt == 8) return detail::system_error(ec);
  }
}

Status complete_target(LocalTarget& target) {
  std::error_code ec = target.file.close();
  // A failed close skips the rename, so a file whose last bytes may be lost never replaces the old
  // one.
  if (!ec) fs::rename(target.temp, target.final, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(target.temp, ignored);
    return detail::system_error(ec);
  }
  return ok_status();
}

void discard_target(LocalTarget& target) {
  (void)target.file.close();
  std::error_code ignored;
  fs::remove(target.temp, ignored);
}

Status write_whole_file(const fs::path& local, TransferScope scope, std::span<const std::uint8_t> data) {
  Result<LocalTarget> target = create_target(local, scope);
  if (!target) return std::move(target).error();
  std::error_code ec;
  target->file.write_all(data, ec);
  if (ec) {
    discard_target(*target);
    return detail::system_error(ec);
  }
  return complete_target(*target);
}

}  // namespace orvexa::net
