// The backend's local disk work: each request answers with its one event from the blocking
// pool, and the window's own file writes run in the order asked, none lost when it closes.

#include "backend_test_support.hpp"
#include "net/remote_backend.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>

namespace orvexa::net {
namespace {

namespace fs = std::filesystem;
using testing::collect_events;
using test_support::RecordingRepaint;

// Pairs a backend with the recorder that its events are collected through. The default member
// initialisers run before the constructor body, so both objects exist when they are joined.
struct LocalBackend {
  LocalBackend() { backend->set_repaint_ctx(repaint); }

  // The one event the last request sent; it must be an `Event`.
  template <typename Event>
  Event next() {
    auto events = collect_events(*backend, *repaint, 1);
    // The ASSERT macros return without a value, which a function returning an Event cannot do.
    // With no event to hand back, the failure is recorded and the process ends.
    if (events.size() != 1 || !events[0].is<Event>()) {
      ADD_FAILURE() << "not the one event asked for";
      std::abort();
    }
    return std::move(*events[0].get_if<Event>());
  }

  std::unique_ptr<RemoteBackend> backend = std::move(RemoteBackend::create()).value();
  std::shared_ptr<RecordingRepaint> repaint = std::make_shared<RecordingRepaint>();
};

// The temporary stream is closed at the end of the statement, so the text has been handed to the
// file before the caller goes on.
void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

TEST(LocalWork, EachRequestAnswersWithItsEvent) {
  test_support::ScratchDir dir;
  write_file(dir / "a.txt", "12345");
  fs::create_directories(dir / "sub");
  LocalBackend b;

  // The number 7 comes back in the event, which lets a caller match an answer to its request; the
  // failed listing below returns its 8 in the same way.
  b.backend->list_local_dir(dir.path(), false, 7);
  auto listed = b.next<BackendEvent::LocalListed>();
  EXPECT_EQ(listed.request, 7u);
  ASSERT_TRUE(listed.result.ok());
  ASSERT_EQ(listed.result->entries.size(), 2u);
  EXPECT_EQ(listed.result->entries[0].name, "sub");  // folders first

  b.backend->list_local_dir(dir / "missing", false, 8);
  auto failed = b.next<BackendEvent::LocalListed>();
  EXPECT_EQ(failed.request, 8u);
  EXPECT_FALSE(failed.result.ok());

  b.backend->run_local_op(3, local_op::Copy{{dir / "a.txt"}, dir / "sub"});
  auto copied = b.next<BackendEvent::LocalOpFinished>();
  EXPECT_EQ(copied.id, 3u);
  ASSERT_TRUE(copied.outcome.ok());
  // The outcome holds the number of items copied.
  EXPECT_EQ(*copied.outcome, 1u);
  EXPECT_TRUE(fs::exists(dir / "sub" / "a.txt"));

  b.backend->run_local_op(4, local_op::CreateFile{dir / "a.txt"});
  auto refused = b.next<BackendEvent::LocalOpFinished>();
  EXPECT_FALSE(refused.outcome.ok()) << "an existing file is never replaced";

  // Of the three lines only one path remains: the leading word is not a path, and the last line
  // names nothing that exists.
  b.backend->read_pasted_paths(5, "copy\n" + (dir / "a.txt").string() + "\n/no/such/thing\n");
  auto pasted = b.next<BackendEvent::PastedPathsRead>();
  EXPECT_EQ(pasted.id, 5u);
  EXPECT_EQ(pasted.paths, std::vector<fs::path>{dir / "a.txt"});

  b.backend->check_upload_sources({dir / "a.txt", dir / "sub", dir / "gone"}, RemotePath("/up"));
  auto sources = b.next<BackendEvent::UploadSourcesChecked>();
  EXPECT_EQ(sources.folder, RemotePath("/up"));
  // The sources keep the order they were given in. A missing one stays in the list, marked as
  // such, and only the file reports a size, the 5 bytes written above.
  EXPECT_EQ(sources.sources, (std::vector<UploadSource>{{dir / "a.txt", UploadSource::Kind::File, 5},
                                                        {dir / "sub", UploadSource::Kind::Folder, 0},
                                                        {dir / "gone", UploadSource::Kind::Missing, 0}}));

  // The files hold only an x, so it is their presence that counts. The parent folder has none of
  // them directly and is therefore not enrolled.
  for (const char* f : {"ca.crt", "client.crt", "client.key"}) write_file(dir / "sub" / f, "x");
  b.backend->check_enrollment(dir / "sub");
  EXPECT_TRUE(b.next<BackendEvent::EnrollmentChecked>().enrolled);
  b.backend->check_enrollment(dir.path());
  EXPECT_FALSE(b.next<BackendEvent::EnrollmentChecked>().enrolled);
}

TEST(LocalWork, TheWindowsFileWritesRunInOrderAndNoneIsLostWhenItCloses) {
  test_support::ScratchDir dir;
  const fs::path file = dir / "settings.json";
  {
    LocalBackend b;
    // A slow first write must not let a later one overtake it.
    b.backend->write_in_background([file] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      write_file(file, "first");
    });
    for (int i = 0; i < 20; ++i) {
      b.backend->write_in_background([file, i] { write_file(file, "write " + std::to_string(i)); });
    }
  }  // the backend goes at once, with writes still queued
  // Leaving the block destroyed the backend, which must finish the queue first. Each write
  // replaces the whole file, so a lost or overtaken last write would leave another text here.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "write 19");
}

}  // namespace
}  // namespace orvexa::net
