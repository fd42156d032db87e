#pragma once
// Component-wise views of local paths, ignoring doubled and trailing separators and "."
// parts, so "/a/b/" and "/a//./b" name the same thing.

#include <filesystem>
#include <optional>
#include <vector>

namespace orvexa::local_fs::detail {

inline std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : p) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

// The item's own name; none for a root or a path ending in "..".
inline std::optional<std::filesystem::path> last_component(const std::filesystem::path& p) {
  auto parts = components(p);
  if (parts.empty()) return std::nullopt;
  const auto& last = parts.back();
  if (last == ".." || last.has_root_name() || last.has_root_directory()) return std::nullopt;
  return last;
}

// Whether `inner` is `outer` or lies below it.
inline bool starts_with(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const auto a = components(inner);
  const auto b = components(outer);
  if (b.size() > a.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

inline bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

}  // namespace orvexa::local_fs::detail
