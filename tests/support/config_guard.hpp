#pragma once
// Keeps the client's tests away from the real user's configuration folder, where the program
// keeps its settings, saved servers and enrolled certificates: every test runs with that
// folder moved to a fresh scratch folder of its own, and a test that writes into the real
// one all the same fails. The client test programs' main installs it (client_test_main.cpp).

#include "platform/platform.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvexa::test_support {

class ScratchConfigFolder final : public ::testing::EmptyTestEventListener {
 public:
  // `real` is the folder the system gives when nothing moves it (none when it knows none).
  explicit ScratchConfigFolder(std::optional<std::filesystem::path> real);

  void OnTestStart(const ::testing::TestInfo&) override;
  void OnTestEnd(const ::testing::TestInfo&) override;

 private:
  // What the program's own folder in the real one holds: each entry with its size and time.
  using Listing = std::map<std::filesystem::path, std::string>;
  Listing real_listing() const;

  std::optional<std::filesystem::path> watched_;
  Listing before_;
  std::optional<ScratchDir> scratch_;
  std::optional<platform::UserFoldersOverride> moved_;
};

// Appends the guard to this test program's listeners; call after InitGoogleTest.
void guard_user_configuration();

}  // namespace orvexa::test_support
