// The guard every client test runs under: a fresh scratch configuration folder per test, and a
// failure for a test that writes into the real one.

#include "config_guard.hpp"
#include "platform/platform.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>

namespace orvexa::test_support {
namespace {

namespace fs = std::filesystem;

const ::testing::TestInfo& this_test() { return *::testing::UnitTest::GetInstance()->current_test_info(); }

TEST(ConfigGuard, EveryTestStartsInAnEmptyScratchFolder) {
  const auto config = platform::config_dir();
  ASSERT_TRUE(config);
  EXPECT_TRUE(fs::is_directory(*config));
  EXPECT_TRUE(fs::is_empty(*config));
}

TEST(ConfigGuard, AWriteIntoTheRealFolderFailsTheTest) {
  ScratchDir real;  // stands in for the user's own configuration folder
  fs::create_directories(real / "sorvani-explorer");
  std::ofstream(real / "sorvani-explorer" / "profiles.json") << "[]";
  ScratchConfigFolder guard(real.path());

  guard.OnTestStart(this_test());
  EXPECT_NE(platform::config_dir(), real.path());
  guard.OnTestEnd(this_test());  // nothing written: no failure

  guard.OnTestStart(this_test());
  std::ofstream(real / "sorvani-explorer" / "profiles.json") << "[{\"server\": \"replaced\"}]";
  EXPECT_NONFATAL_FAILURE(guard.OnTestEnd(this_test()), "wrote into the real user's configuration folder");

  guard.OnTestStart(this_test());
  std::ofstream(real / "sorvani-explorer" / "settings.json") << "{}";
  EXPECT_NONFATAL_FAILURE(guard.OnTestEnd(this_test()), "wrote into the real user's configuration folder");
}

}  // namespace
}  // namespace orvexa::test_support
