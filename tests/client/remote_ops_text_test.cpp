// The name an archive label shows for a path.

#include "net/remote_ops.hpp"

#include <gtest/gtest.h>

namespace orvexa::net {
namespace {

TEST(ArchiveDisplayName, IsTheLastComponentOrNothing) {
  struct Case {
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"/srv/backup.tar.gz", "backup.tar.gz"},
      {"backup.tar.gz", "backup.tar.gz"},
      {"/srv/folder/", "folder"},
      {"/srv/folder/.", "folder"},
      {"/srv/folder//./", "folder"},
      {"/srv/\xff.tgz", "\xEF\xBF\xBD.tgz"},  // lossy, not refused
      {"/", std::nullopt},
      {"", std::nullopt},
      {"//", std::nullopt},
      {"/srv/..", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(archive_display_name(remote_path::RemotePath(c.path)), c.want) << c.path;
}

}  // namespace
}  // namespace orvexa::net
