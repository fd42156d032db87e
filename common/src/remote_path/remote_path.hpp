#pragma once
// Joining, splitting and comparing server paths as POSIX text. Pure functions: nothing
// here looks at a file system, and "." and ".." are never resolved.

#include "remote_path/path.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::remote_path {

// The path's text with invalid UTF-8 replaced by U+FFFD; "/" for an empty path. Doubled
// and trailing slashes stay, and so does '\': on the server it is part of a name. Only text
// typed by the user has its backslashes made slashes (normalize_remote_input).
std::string to_posix_string(const RemotePath& path);

// `folder` + '/' + `name`, with the name trimmed of '/' and '\' at both ends; the folder
// alone when the name trims to nothing.
RemotePath join_remote(const RemotePath& folder, std::string_view name);

// Places a local relative path below a remote folder: its plain names are appended one by
// one; roots, drive prefixes, "." and ".." are skipped (never applied).
RemotePath join_remote_rel(const RemotePath& folder, const std::filesystem::path& relative);

// "/a/b/" -> "/a", "/a" -> "/", "/" and "a" -> none.
std::optional<RemotePath> remote_parent(const RemotePath& path);

// "/a/b/" -> "b", "file.txt" -> "file.txt", "/" -> none.
std::optional<std::string> remote_file_name(const RemotePath& path);

struct Breadcrumb {
  std::string label;
  RemotePath path;
  friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
};

// "/" first, then one element per non-empty piece: "/home//user/" gives
// ("/", "/"), ("home", "/home"), ("user", "/home/user").
std::vector<Breadcrumb> remote_breadcrumbs(const RemotePath& path);

// Whether `path` lies at or below `prefix`, compared exactly as text ("/srv2" is not below
// "/srv").
bool remote_starts_with(const RemotePath& path, const RemotePath& prefix);

// A path typed by the user: trimmed of white space, backslashes made slashes, "/" when empty.
RemotePath normalize_remote_input(std::string_view typed);

}  // namespace orvexa::remote_path
