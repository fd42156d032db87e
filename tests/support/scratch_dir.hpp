#pragma once
// A fresh empty folder under the system temporary folder, removed with everything in it when
// the object goes away.

#include <filesystem>
#include <string_view>

namespace orvexa::test_support {

// Makes a new folder, readable by its owner only, named `prefix` and random characters,
// in `parent`; throws when it cannot.
std::filesystem::path make_unique_dir(const std::filesystem::path& parent, std::string_view prefix);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvexa::test_support
