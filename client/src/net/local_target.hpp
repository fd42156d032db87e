#pragma once
// The local file a download writes: a temporary beside its destination, renamed onto it only
// once complete, so a cancel or a failure never destroys a file that was there. Every call
// blocks; the backend runs them on its blocking pool.

#include "error/error.hpp"
#include "net/transfer.hpp"
#include "platform/native_file.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace orvexa::net {

struct LocalTarget {
  platform::NativeFile file;
  std::filesystem::path temp;
  std::filesystem::path final;
};

// Creates the temporary for `local`. A single-file download makes the missing folders above
// the file; a folder download made them all before.
Result<LocalTarget> create_target(const std::filesystem::path& local, TransferScope scope);

// Closes the temporary and renames it onto its destination; on failure it is removed.
Status complete_target(LocalTarget& target);

// Closes and removes the temporary; the destination stays as it was.
void discard_target(LocalTarget& target);

// A file that came whole, from its temporary to its place.
Status write_whole_file(const std::filesystem::path& local, TransferScope scope, std::span<const std::uint8_t> data);

}  // namespace orvexa::net
