// The name an archive label shows for a path, and the operations that need a connection
// doing nothing without one.

#include "net/remote_backend.hpp"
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

namespace orvexa::net {
namespace {

TEST(RemoteOpsSignedOut, StartNothingAndSendNothing) {
  auto backend = std::move(RemoteBackend::create()).value();
  const RemotePath p("/srv/x");
  backend->list_dir(p, true, p);
  backend->search(p, "q");
  backend->watch_dir(p);
  backend->create_dir(p);
  backend->create_file(p);
  backend->rename(p, p);
  backend->copy({p}, p);
  backend->move_items({p}, p);
  backend->delete_items({p}, true);
  backend->compress_remote({p}, p);
  backend->extract_remote(p, p);
  backend->fetch_remote_properties(p);
  backend->compute_remote_checksum(p);
  backend->chmod_remote(p, 0644, false);
  backend->fetch_disk_usage(p);
  backend->open_file_for_edit(p, protocol::EDIT_READ_LIMIT);
  backend->save_file_text(p, "text");
  // Nothing was spawned, so nothing can arrive later either: the marker comes alone.
  backend->emit(BackendEvent::LocalOpDone{"marker"});
  auto events = backend->drain_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].is<BackendEvent::LocalOpDone>());
}

}  // namespace
}  // namespace orvexa::net
