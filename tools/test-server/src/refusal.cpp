/*
 * Turns a failed system call's error into the refusal a handler sends, choosing the code by errno
 * value and keeping the system's own reason in the text.
 */
#include "refusal.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace orvexa::test_server {

Refusal refusal_from_error(std::error_code ec, std::string_view what, std::string_view path) {
  using protocol::ErrorCode;
  ErrorCode code = ErrorCode::IoError;
  // Only in these two categories is the value an errno; another category's 2 is not ENOENT, so it
  // stays IoError.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    switch (ec.value()) {
      case ENOENT: code = ErrorCode::NotFound; break;
      case EACCES:
      case EPERM:
      case EROFS: code = ErrorCode::PermissionDenied; break;
      case EEXIST:
      case ENOTEMPTY: code = ErrorCode::AlreadyExists; break;
      case ENOTDIR: code = ErrorCode::NotADirectory; break;
      case EISDIR: code = ErrorCode::IsADirectory; break;
      case EINVAL:
      case ENAMETOOLONG:
      case ELOOP: code = ErrorCode::InvalidPath; break;
      default: break;
    }
  }
  return Refusal{code, fmt::format("{} {}: {}", what, path, ec.message())};
}

}  // namespace orvexa::test_server
