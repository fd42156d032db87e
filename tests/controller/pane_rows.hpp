#pragma once
// Rows for controller tests: remote rows in a folder, local rows listed from a scratch folder.

#include "controller.hpp"
#include "local_fs/local_fs.hpp"
#include "scratch_dir.hpp"

#include <fstream>
#include <string>
#include <vector>

namespace orvexa::testing {

// A remote row named `name` in `folder`.
inline protocol::FileEntry remote_row(const std::string& folder, const std::string& name,
                                      protocol::EntryKind kind = protocol::EntryKind::File) {
  return entry(folder + (folder.ends_with('/') ? "" : "/") + name, kind);
}

// The listed rows of a local folder, in name order.
inline std::vector<protocol::FileEntry> local_rows(const std::filesystem::path& dir) {
  auto listing = local_fs::list_local_dir(dir, true);
  if (!listing) return {};
  auto rows = std::move(listing->entries);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return rows;
}

inline void write_file(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace orvexa::testing
