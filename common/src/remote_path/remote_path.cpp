/*
 * Path operations here work on strings alone: each function that takes a RemotePath first passes
 * it through to_posix_string, so the later steps see valid UTF-8 that is never empty. Splitting
 * then searches for '/' from the right after trailing slashes are trimmed, while joining appends
 * names behind a single slash. Results are new values that own their text, so the views used along
 * the way may point into local strings.
 */
#include "remote_path/remote_path.hpp"

#include "text/path_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace orvexa::remote_path {
namespace {

// Root trims to an empty view, which remote_parent and remote_file_name take as "no name here".
std::string_view trim_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string to_posix_string(const RemotePath& path) {
  // A backslash is an ordinary character of a server name ("a\b" is one file), so it stays.
  std::string posix = text::to_lossy(path.view());
  if (posix.empty()) return "/";
  return posix;
}

RemotePath join_remote(const RemotePath& folder, std::string_view name) {
  std::string base = to_posix_string(folder);
  // Separators inside the name are kept, so "/a/" joined with "\x/y/" gives "/a/x/y".
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  while (!name.empty() && is_sep(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_sep(name.back())) name.remove_suffix(1);
  if (name.empty()) return RemotePath(std::move(base));
  if (base == "/") return RemotePath("/" + std::string(name));
  std::string out(trim_trailing_slashes(base));
  out += '/';
  out += name;
  return RemotePath(std::move(out));
}

RemotePath join_remote_rel(const RemotePath& folder, const std::filesystem::path& relative) {
  std::string out = to_posix_string(folder);
  // Native component rules: on Windows both separators split and a drive or share prefix
  // comes first as the root name; here only '/' splits.
  for (const std::filesystem::path& part : relative.relative_path()) {
    // Skipping ".." does not undo the part before it: "a/../b" below "/srv" gives "/srv/a/b". A
    // trailing separator yields an empty part, which would otherwise add a stray slash.
    if (part.empty() || part == "." || part == "..") continue;
    std::string name = text::path_to_utf8(part);
    if (out == "/") {
      out += name;
    } else if (!out.ends_with('/')) {
      out += '/';
      out += name;
    } else {
      out += name;
    }
  }
  return RemotePath(std::move(out));
}

std::optional<RemotePath> remote_parent(const RemotePath& path) {
  std::string text = to_posix_string(path);
  std::string_view t = trim_trailing_slashes(text);
  if (t.empty()) return std::nullopt;
  auto slash = t.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // The slash is root itself here; cutting before it would leave an empty text instead of "/".
  if (slash == 0) return RemotePath("/");
  return RemotePath(t.substr(0, slash));
}

std::optional<std::string> remote_file_name(const RemotePath& path) {
  std::string text = to_posix_string(path);
  std::string_view t = trim_trailing_slashes(text);
  if (t.empty()) return std::nullopt;
  auto slash = t.rfind('/');
  return std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
}

std::vector<Breadcrumb> remote_breadcrumbs(const RemotePath& path) {
  std::vector<Breadcrumb> crumbs{{"/", RemotePath("/")}};
  std::string text = to_posix_string(path);
  std::string running;
  std::size_t start = 0;
  // The bound includes text.size(), where find gives npos and the piece is empty; start then
  // becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      std::string piece = text.substr(start, end - start);
      running += '/';
      running += piece;
      crumbs.push_back({std::move(piece), RemotePath(running)});
    }
    start = end + 1;
  }
  return crumbs;
}

bool remote_starts_with(const RemotePath& path, const RemotePath& prefix) {
  std::string p = to_posix_string(path);
  std::string pre = to_posix_string(prefix);
  if (pre == "/") return p.starts_with('/');
  // Trimming lets "/srv/" also match "/srv" itself.
  std::string_view trimmed = trim_trailing_slashes(pre);
  if (!std::string_view(p).starts_with(trimmed)) return false;
  // A matching prefix must end at a name boundary: for "/srv2" against "/srv" the character at
  // index 4 is '2', so the answer is false.
  return p.size() == trimmed.size() || p[trimmed.size()] == '/';
}

RemotePath normalize_remote_input(std::string_view typed) {
  // Unicode white space, not only ASCII: a typed path may carry a no-break space.
  typed = text::trim_white_space(typed);
  if (typed.empty()) return RemotePath("/");
  std::string text(typed);
  std::replace(text.begin(), text.end(), '\\', '/');
  return RemotePath(std::move(text));
}

}  // namespace orvexa::remote_path
