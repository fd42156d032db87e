/*
 * Ties a scratch directory to its resolved path and moves whole files in and out as raw bytes.
 */
#pragma once
// A scratch folder known by its canonical path, with small file helpers for the server tests.

#include "scratch_dir.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orvexa::test_server::testing {

class TempDir {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  test_support::ScratchDir dir_;
  // Members initialize in declaration order, so dir_ has to stay above path_, which resolves
  // dir_'s path.
  std::filesystem::path path_ = std::filesystem::canonical(dir_.path());
};

inline void write_file(const std::filesystem::path& p, std::string_view content) {
  // An ofstream can create a file but not its missing parent folders.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orvexa::test_server::testing
