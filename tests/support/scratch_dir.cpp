/*
 * Makes folders under random names and ties one to an object's lifetime: creating it throws on
 * failure, while the destructor drops cleanup errors since it must not throw.
 */
#include "scratch_dir.hpp"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvexa::test_support {

std::filesystem::path make_unique_dir(const std::filesystem::path& parent, std::string_view prefix) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  // The array holds 36 characters and a closing NUL, so sizeof is 37 and the last index drawn is
  // 35, the '9'.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 10; ++i) name += kChars[pick(rd)];
    const auto p = parent / name;
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
      return p;
    }
    // A name already taken gives false with no error and leads to another draw; a real error, such
    // as a missing parent, would repeat and throws at once.
    if (ec) throw std::runtime_error("cannot create a folder in " + parent.generic_string() + ": " + ec.message());
  }
  throw std::runtime_error("no free folder name in " + parent.generic_string());
}

ScratchDir::ScratchDir() : path_(make_unique_dir(std::filesystem::temp_directory_path(), "orvexa-test-")) {}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have made parts read-only; give the owner access back so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orvexa::test_support
