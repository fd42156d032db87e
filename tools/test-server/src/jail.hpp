#pragma once
// The served folder as the only part of the disk a client can reach.
//
// Clients name items by absolute POSIX paths (the served folder's own real path and what
// lies below it); a relative path is taken from the served folder. Every path is checked
// twice: lexically (".." may not climb out) and on disk, by resolving each symbolic link
// along the way, so a link inside the folder that points out of it leads nowhere.

#include "error/error.hpp"
#include "refusal.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvexa::test_server {

// Whether a symbolic link in the last component is followed. Operations on an item
// itself (delete, rename, lstat) do not follow it; operations on its content do.
enum class LastLink { Follow, Keep };

class Jail {
 public:
  // `root` must be an existing folder; it is canonicalised once here.
  static Result<Jail> open(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }

  // The real path for a client's path, or a refusal: `InvalidPath` for text that is no
  // usable path, `PermissionDenied` for anything outside the served folder.
  Result<std::filesystem::path, Refusal> resolve(std::string_view remote, LastLink last) const;

  // As resolve(), and also refuses the served folder itself (it may not be deleted,
  // renamed or moved).
  Result<std::filesystem::path, Refusal> resolve_item(std::string_view remote) const;

  bool contains(const std::filesystem::path& real) const;

 private:
  explicit Jail(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root_;
};

// Lexical normal form of an absolute POSIX path: no ".", "..", empty components or
// trailing slash ("/.." is "/").
std::string normalize_posix(std::string_view absolute);

}  // namespace orvexa::test_server
