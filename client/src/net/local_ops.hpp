#pragma once
// The local pane's operations on the local disk, as values the window hands to the backend.
// The backend carries them out on its blocking pool, so a slow or network-mounted disk never
// holds up a frame, and reports the outcome as one LocalOpFinished.

#include "error/error.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <variant>
#include <vector>

namespace orvexa::net {

namespace local_op {
using std::filesystem::path;

struct CreateFolder {
  path target;  // created with its missing parents
  friend bool operator==(const CreateFolder&, const CreateFolder&) = default;
};
struct CreateFile {
  path target;  // an existing file is an error and stays untouched
  friend bool operator==(const CreateFile&, const CreateFile&) = default;
};
struct Rename {
  path from;
  path to;  // never replaces another item
  friend bool operator==(const Rename&, const Rename&) = default;
};
struct Delete {
  std::vector<path> paths;  // for good: a folder with everything below it
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct Copy {
  std::vector<path> sources;
  path folder;  // under collision-free names
  friend bool operator==(const Copy&, const Copy&) = default;
};
struct Move {
  std::vector<path> sources;
  path folder;
  friend bool operator==(const Move&, const Move&) = default;
};
// Removes a folder tree the program made itself (an enrolled server's certificates); what
// cannot be removed stays, without a message.
struct RemoveTree {
  path folder;
  friend bool operator==(const RemoveTree&, const RemoveTree&) = default;
};
}  // namespace local_op

using LocalOp = std::variant<local_op::CreateFolder, local_op::CreateFile, local_op::Rename, local_op::Delete,
                             local_op::Copy, local_op::Move, local_op::RemoveTree>;

// Carries out one operation, blocking the caller: the number of items it handled, or the
// system's error text.
Result<std::size_t> run_local_op(const LocalOp& op);

// What the backend calls to carry out an operation; tests put in one that blocks.
using LocalOpRunner = std::function<Result<std::size_t>(const LocalOp&)>;

// A local item an upload would send, as the disk showed it (links followed).
struct UploadSource {
  enum class Kind : std::uint8_t { Missing, File, Folder, Other };
  std::filesystem::path path;
  Kind kind = Kind::Missing;
  std::uint64_t size = 0;  // a file's length; 0 for anything else
  friend bool operator==(const UploadSource&, const UploadSource&) = default;
};

// Looks the item up on the disk; blocking.
UploadSource check_upload_source(std::filesystem::path path);

}  // namespace orvexa::net
