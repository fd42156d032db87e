#include "jail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace orvexa::test_server {
namespace {

using protocol::ErrorCode;

// Same bound as the kernel's: more links than this on one path is a loop.
constexpr int kMaxLinks = 40;

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

void pop_component(std::string& path) {
  auto slash = path.rfind('/');
  path.resize(slash == 0 ? 1 : slash);
}

void push_component(std::string& path, std::string_view name) {
  if (path.size() > 1) path += '/';
  path += name;
}

Refusal outside(std::string_view remote) {
  return Refusal{ErrorCode::PermissionDenied, fmt::format("path is outside the served folder: {}", remote)};
}

// Follows every symbolic link along `path` (already absolute and normal), the last one only
// when asked. Components that do not exist are kept as they are: nothing below them can be
// a link. `real_prefix`, a folder that `path` lies in and whose own path holds no link, is
// taken as it is, so a request costs a look-up per component below it only.
Result<std::string, Refusal> resolve_links(const std::string& path, const std::string& real_prefix, bool follow_last,
                                           std::string_view remote) {
  std::vector<std::string> pending;
  for (auto part : split(std::string_view(path).substr(real_prefix.size()))) pending.emplace_back(part);
  std::reverse(pending.begin(), pending.end());

  std::string current = real_prefix.empty() ? "/" : real_prefix;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      pop_component(current);
      continue;
    }
    std::string next = current;
    push_component(next, part);
    bool last = pending.empty();
    std::error_code ec;
    if ((!last || follow_last) && fs::is_symlink(fs::symlink_status(next, ec))) {
      if (++links > kMaxLinks) {
        return Refusal{ErrorCode::InvalidPath, fmt::format("too many levels of symbolic links: {}", remote)};
      }
      fs::path target = fs::read_symlink(next, ec);
      if (ec) return refusal_from_error(ec, "cannot read link", remote);
      const std::string& text = target.native();
      auto parts = split(text);
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.emplace_back(*it);
      if (!text.empty() && text.front() == '/') current = "/";
      continue;
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace

std::string normalize_posix(std::string_view absolute) {
  std::string out = "/";
  for (auto part : split(absolute)) {
    if (part == ".") continue;
    if (part == "..") {
      pop_component(out);
      continue;
    }
    push_component(out, part);
  }
  return out;
}

Result<Jail> Jail::open(const fs::path& root) {
  std::error_code ec;
  fs::path real = fs::canonical(root, ec);
  if (ec) return Error(ec.message()).context(fmt::format("cannot open served folder {}", root.string()));
  if (!fs::is_directory(real, ec)) return Error(fmt::format("served folder is not a folder: {}", root.string()));
  return Jail(std::move(real));
}

bool Jail::contains(const fs::path& real) const {
  const std::string& r = root_.native();
  const std::string& p = real.native();
  if (r == "/") return !p.empty() && p.front() == '/';
  return p.size() >= r.size() && p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == '/');
}

Result<fs::path, Refusal> Jail::resolve(std::string_view remote, LastLink last) const {
  if (remote.find('\0') != std::string_view::npos) {
    return Refusal{ErrorCode::InvalidPath, "path contains a NUL byte"};
  }
  std::string absolute;
  if (remote.empty()) {
    absolute = "/";  // an empty path names the root of the server
  } else if (remote.front() == '/') {
    absolute = remote;
  } else {
    absolute = root_.native() + "/" + std::string(remote);
  }
  std::string lexical = normalize_posix(absolute);
  if (!contains(lexical)) return outside(remote);

  // The root is canonical: only what lies below it can be a link.
  static const std::string whole_tree;
  const std::string& root = root_.native() == "/" ? whole_tree : root_.native();
  auto real = resolve_links(lexical, root, last == LastLink::Follow, remote);
  if (!real) return std::move(real).error();
  if (!contains(*real)) return outside(remote);
  return fs::path(std::move(*real));
}

Result<fs::path, Refusal> Jail::resolve_item(std::string_view remote) const {
  auto real = resolve(remote, LastLink::Keep);
  if (real && *real == root_) {
    return Refusal{ErrorCode::PermissionDenied, fmt::format("the served folder itself cannot be changed: {}", remote)};
  }
  return real;
}

}  // namespace orvexa::test_server
