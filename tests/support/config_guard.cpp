/*
 * Runs each test against a redirected configuration folder and compares snapshots of the real one
 * from before and after. OnTestStart takes the first snapshot and installs the redirection;
 * OnTestEnd looks at where it points, undoes it and takes the second.
 */
#include "config_guard.hpp"

#include "app/settings_files.hpp"
#include "text/path_text.hpp"

#include <system_error>

namespace orvexa::test_support {
namespace fs = std::filesystem;

ScratchConfigFolder::ScratchConfigFolder(std::optional<fs::path> real) {
  if (real) watched_ = *real / std::string(app::CONFIG_FOLDER_NAME);
}

ScratchConfigFolder::Listing ScratchConfigFolder::real_listing() const {
  Listing out;
  if (!watched_) return out;
  std::error_code ec;
  // A folder that does not exist sets ec and leaves the listing empty, so a test that creates
  // entries there shows up as a difference.
  for (auto it = fs::recursive_directory_iterator(*watched_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    const auto size = it->is_regular_file(ignored) ? it->file_size(ignored) : 0;
    const auto time = it->last_write_time(ignored).time_since_epoch().count();
    out[it->path()] = std::to_string(size) + " bytes, written at " + std::to_string(time);
  }
  return out;
}

void ScratchConfigFolder::OnTestStart(const ::testing::TestInfo&) {
  before_ = real_listing();
  scratch_.emplace();
  moved_.emplace(platform::UserFolderPaths{.config = scratch_->path()});
}

void ScratchConfigFolder::OnTestEnd(const ::testing::TestInfo&) {
  const auto left_at = platform::config_dir();
  const bool still_scratch = left_at == scratch_->path();
  // The override goes first, while the folder it names is still held.
  moved_.reset();
  scratch_.reset();
  // The test is still the current one here, so a failure added now is its own.
  if (!still_scratch) {
    ADD_FAILURE() << "the test left the configuration folder at "
                  << (left_at ? text::path_to_utf8(*left_at) : std::string("none"))
                  << " instead of its scratch folder";
  }
  // With nothing to watch both listings are empty and equal, so watched_ is dereferenced only when
  // set.
  if (real_listing() != before_) {
    ADD_FAILURE() << "the test wrote into the real user's configuration folder "
                  << text::path_to_utf8(*watched_);
  }
}

// GoogleTest owns an appended listener and deletes it.
void guard_user_configuration() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchConfigFolder(platform::config_dir()));
}

}  // namespace orvexa::test_support
