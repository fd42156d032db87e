// Uploads and downloads against the test server: trees compared byte for byte, pause,
// resume and cancel at the pause points, hostile listings, and local and remote failures.

#include "transfer_fixture.hpp"

#include <chrono>
#include <thread>

namespace orvexa::integration {
namespace {

TEST_F(Transfers, SingleFilesGoUpAndComeBackByteForByte) {
  for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, kChunk, 3 * kChunk + 17}) {
    SCOPED_TRACE(size);
    const std::string name = fmt::format("f{}.bin", size);
    write_file(local / name, size, static_cast<unsigned>(size));

    Outcome up = upload(local / name, name);
    EXPECT_EQ(up.last().state, TransferState::done());
    EXPECT_EQ(up.last().done, size);
    EXPECT_EQ(up.last().total, size);
    EXPECT_EQ(message_of(up.follow_up), "Upload completed");
    EXPECT_EQ(sha256(served() / name), sha256(local / name));
    // A non-empty file reports its last chunk; an empty one has nothing to report.
    const auto& before_done = up.reports[up.reports.size() - (size ? 2 : 1)];
    if (size) {
      EXPECT_EQ(before_done.state, TransferState::running());
      EXPECT_EQ(before_done.done, size);
    }

    Outcome down = download(name, false, local / "back" / name);
    EXPECT_EQ(down.last().state, TransferState::done());
    EXPECT_EQ(down.last().done, size);
    EXPECT_EQ(down.last().total, size);
    EXPECT_EQ(message_of(down.follow_up), "Download completed");
    ASSERT_GE(down.reports.size(), 2u);  // the eof chunk always reports, even empty
    EXPECT_EQ(down.reports[down.reports.size() - 2].state, TransferState::running());
    EXPECT_EQ(sha256(local / "back" / name), sha256(local / name));
  }
  // Nothing but the downloaded files is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(local / "back"), fs::directory_iterator()), 4);
}

TEST_F(Transfers, FolderTreesGoUpAndComeBackWithEmptyFoldersAndHiddenFiles) {
  const fs::path src = local / "tree";
  write_file(src / "empty.txt", 0);
  write_file(src / ".hidden", 100, 2);
  write_file(src / "one-chunk.bin", kChunk, 3);
  write_file(src / "a" / "b" / "several.bin", 2 * kChunk + 5, 4);
  write_file(src / "a" / ".dot" / "x", 7, 5);
  fs::create_directories(src / "empty-folder" / "inner");
  fs::create_symlink(src / "one-chunk.bin", src / "link");  // links are not sent
  const std::uint64_t total = 100 + kChunk + 2 * kChunk + 5 + 7;

  Outcome up = upload(src, "tree");
  EXPECT_EQ(up.last().state, TransferState::done());
  EXPECT_EQ(up.last().done, total);
  EXPECT_EQ(up.last().total, total);
  EXPECT_EQ(message_of(up.follow_up), "Uploaded folder (5 file(s))");
  auto expected = tree(src);
  expected.erase("link");
  EXPECT_EQ(tree(served() / "tree"), expected);

  Outcome down = download("tree", true, local / "copy");
  EXPECT_EQ(down.last().state, TransferState::done());
  EXPECT_EQ(down.last().done, total);
  EXPECT_EQ(down.last().total, total);
  EXPECT_EQ(message_of(down.follow_up), "Downloaded folder (5 file(s))");
  EXPECT_EQ(tree(local / "copy"), expected);

  // Folders alone: the tree is made on both sides, with 0 of 0.
  fs::create_directories(local / "bare" / "x" / "y");
  up = upload(local / "bare", "bare");
  EXPECT_EQ(message_of(up.follow_up), "Uploaded folder (0 file(s))");
  EXPECT_EQ(up.last().done, 0u);
  EXPECT_TRUE(fs::is_directory(served() / "bare" / "x" / "y"));
  down = download("bare", true, local / "bare-copy");
  EXPECT_EQ(message_of(down.follow_up), "Downloaded folder (0 file(s))");
  EXPECT_TRUE(fs::is_directory(local / "bare-copy" / "x" / "y"));
}

TEST_F(Transfers, FolderTreesLargerThanWhatMayBeInFlightArriveWholeWithAReportPerFile) {
  // More small files than go out side by side, more bytes of them than may wait at once,
  // and a file of several chunks between two runs of them.
  const fs::path src = local / "wide";
  std::uint64_t total = 0;
  std::size_t files = 0;
  auto add = [&](const fs::path& path, std::uint64_t size) {
    write_file(path, size, static_cast<unsigned>(files));
    total += size;
    ++files;
  };
  for (int i = 0; i < 150; ++i) add(src / "tiny" / ("t" + std::to_string(i)), 1 + 37 * i);
  for (int i = 0; i < 40; ++i) add(src / "near-chunk" / ("n" + std::to_string(i)), kChunk - 1000 + i);
  add(src / "near-chunk" / "several", 3 * kChunk + 1);
  const auto expected = tree(src);

  auto check = [&](const Outcome& outcome, const fs::path& arrived) {
    EXPECT_EQ(outcome.last().state, TransferState::done());
    EXPECT_EQ(outcome.last().done, total);
    EXPECT_EQ(tree(arrived), expected);
    std::size_t running = 0;
    std::uint64_t last = 0;
    for (const auto& report : outcome.reports) {
      if (report.state != TransferState::running()) continue;
      ++running;
      EXPECT_GE(report.done, last);
      last = report.done;
    }
    EXPECT_GE(running, files);  // the end of every file reports
  };
  SCOPED_TRACE("upload");
  check(upload(src, "wide"), served() / "wide");
  SCOPED_TRACE("download");
  check(download("wide", true, local / "wide-back"), local / "wide-back");
}

TEST_F(Transfers, PauseResumeAndCancelInTheMiddleOfAnUpload) {
  const std::uint64_t size = 4 * kChunk;
  write_file(local / "big.bin", size);
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "resume");
    TransferControl control;
    auto clock = std::make_shared<PausingClock>(control);
    c.backend->set_transfer_clock(clock);
    control.toggle_pause();  // paused before the first chunk
    c.backend->start_upload(++id, local / "big.bin", remote("big.bin"), control);

    auto first = c.next<BackendEvent::TransferProgress>();
    EXPECT_EQ(first.state, TransferState::paused());
    EXPECT_EQ(first.done, 0u);
    EXPECT_EQ(first.total, size);
    EXPECT_EQ(first.rate, 0.0);

    clock->arm();  // pauses again once the first chunk is out
    control.toggle_pause();
    auto paused = next_in(Kind::Paused);
    while (paused.state == TransferState::paused() && paused.done == 0) paused = next_in(Kind::Paused);
    EXPECT_EQ(paused.state, TransferState::paused());
    EXPECT_EQ(paused.done, kChunk);
    EXPECT_EQ(paused.total, size);

    if (cancel) {
      control.cancel();
      auto last = next_in(Kind::Cancelled);
      EXPECT_EQ(last.state, TransferState::cancelled());
      EXPECT_EQ(last.done, kChunk);
      EXPECT_EQ(last.total, size);
      // Nothing else follows for the transfer: the next event is the sign-out's.
      c.backend->disconnect(true);
      EXPECT_TRUE(c.next_event()->is<BackendEvent::Disconnected>());
    } else {
      control.toggle_pause();
      Outcome rest = finish(id);
      EXPECT_EQ(rest.last().state, TransferState::done());
      EXPECT_EQ(rest.last().done, size);
      EXPECT_EQ(sha256(served() / "big.bin"), sha256(local / "big.bin"));
    }
  }
}

TEST_F(Transfers, CancelledOrFailedDownloadsLeaveAnExistingFileAsItWas) {
  write_file(served() / "big.bin", 4 * kChunk, 7);
  const std::string before = "the user's own file";
  std::ofstream(local / "big.bin") << before;

  // Cancelled in the middle of the file.
  TransferControl control;
  auto clock = std::make_shared<PausingClock>(control);
  c.backend->set_transfer_clock(clock);
  control.toggle_pause();
  c.backend->start_download(++id, remote("big.bin"), false, local / "big.bin", control);
  EXPECT_EQ(c.next<BackendEvent::TransferProgress>().state, TransferState::paused());
  clock->arm();
  control.toggle_pause();
  auto paused = next_in(Kind::Paused);
  while (paused.state == TransferState::paused() && paused.done == 0) paused = next_in(Kind::Paused);
  EXPECT_EQ(paused.done, kChunk);
  EXPECT_EQ(paused.total, 4 * kChunk);
  control.cancel();
  auto last = next_in(Kind::Cancelled);
  EXPECT_EQ(last.state, TransferState::cancelled());
  EXPECT_EQ(last.done, kChunk);
  EXPECT_EQ(read_file(local / "big.bin"), before);

  // Cut off by the server in the middle of the file.
  h.server().misbehaviour().set<Request::StreamRead>(Fault::cut_stream(kChunk + 10), 1);
  Outcome cut = download("big.bin", false, local / "big.bin");
  EXPECT_EQ(cut.last().state.kind(), Kind::Failed);
  EXPECT_EQ(cut.last().done, 0u);
  EXPECT_EQ(cut.last().total, 0u);
  EXPECT_EQ(message_of(cut.follow_up), "Download failed: " + cut.last().state.message());
  EXPECT_EQ(cut.last().state.message(), "unexpected eof");
  EXPECT_EQ(read_file(local / "big.bin"), before);

  // No temporary file is left behind; a whole download then replaces the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 1);
  Outcome whole = download("big.bin", false, local / "big.bin");
  EXPECT_EQ(whole.last().state, TransferState::done());
  EXPECT_EQ(sha256(local / "big.bin"), sha256(served() / "big.bin"));
}

TEST_F(Transfers, FolderTransfersPauseAndCancelAtTheirPausePoints) {
  // Download: two files of one chunk, so whichever goes first, the pause after it is at 10
  // and falls between the files. Upload: two files of just over a chunk, paused and
  // cancelled after the first chunk of whichever goes first.
  write_file(served() / "down" / "a", 10, 3);
  write_file(served() / "down" / "b", 10, 4);
  const std::uint64_t big = kChunk + 1;
  write_file(local / "up" / "a", big, 1);
  write_file(local / "up" / "b", big, 2);

  for (bool is_upload : {false, true}) {
    SCOPED_TRACE(is_upload ? "upload" : "download");
    const std::uint64_t at = is_upload ? kChunk : 10, total = is_upload ? 2 * big : 20;
    TransferControl control;
    auto clock = std::make_shared<PausingClock>(control);
    c.backend->set_transfer_clock(clock);
    control.toggle_pause();
    if (is_upload) {
      c.backend->start_upload(++id, local / "up", remote("up"), control);
    } else {
      c.backend->start_download(++id, remote("down"), true, local / "down", control);
    }
    auto first = c.next<BackendEvent::TransferProgress>();
    EXPECT_EQ(first.state, TransferState::paused());
    EXPECT_EQ(first.done, 0u);
    clock->arm();  // pauses again after the next chunk
    control.toggle_pause();
    auto paused = next_in(Kind::Paused);
    while (paused.state == TransferState::paused() && paused.done == 0) paused = next_in(Kind::Paused);
    EXPECT_EQ(paused.state, TransferState::paused());
    EXPECT_EQ(paused.done, at);
    EXPECT_EQ(paused.total, total);
    control.cancel();
    auto last = next_in(Kind::Cancelled);
    EXPECT_EQ(last.state, TransferState::cancelled());
    EXPECT_EQ(last.done, at);
    EXPECT_EQ(last.total, total);

    const fs::path dest = is_upload ? served() / "up" : local / "down";
    const fs::path source = is_upload ? local / "up" : served() / "down";
    auto arrived = [&] {
      std::vector<fs::path> names;
      for (const auto& e : fs::directory_iterator(dest)) names.push_back(e.path());
      return names;
    };
    if (is_upload) {
      // The files whose streams were reset never take their place on the server, which
      // drops what it had of them once it sees the reset.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!arrived().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_THAT(arrived(), ::testing::IsEmpty());
    } else {
      // The file finished before the pause stays whole; the other never started.
      std::vector<fs::path> names = arrived();
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(sha256(names[0]), sha256(source / names[0].filename()));
    }
  }
}

TEST_F(Transfers, CancelledBeforeDataMovesReportsAtTheFirstPausePoint) {
  fs::create_directories(local / "up" / "sub");
  write_file(local / "up" / "sub" / "f", 10);
  fs::create_directories(served() / "down" / "sub");
  write_file(served() / "down" / "sub" / "f", 10);

  // Upload: the folders are made, then the first file's pause point sees the cancel.
  TransferControl up;
  up.cancel();
  c.backend->start_upload(++id, local / "up", remote("up"), up);
  auto last = c.next<BackendEvent::TransferProgress>();
  EXPECT_EQ(last.state, TransferState::cancelled());
  EXPECT_EQ(last.done, 0u);
  EXPECT_EQ(last.total, 10u);
  EXPECT_TRUE(fs::is_directory(served() / "up" / "sub"));
  EXPECT_FALSE(fs::exists(served() / "up" / "sub" / "f"));

  // Download: seen while listing; nothing is made locally.
  TransferControl down;
  down.cancel();
  c.backend->start_download(++id, remote("down"), true, local / "down", down);
  last = c.next<BackendEvent::TransferProgress>();
  EXPECT_EQ(last.state, TransferState::cancelled());
  EXPECT_EQ(last.done, 0u);
  EXPECT_FALSE(fs::exists(local / "down"));
}

TEST_F(Transfers, HostileListingsWriteNothingOutsideTheTarget) {
  write_file(served() / "good.txt", 5);
  auto file = [&](std::string name) {
    return FileEntry{std::move(name), remote("good.txt"), EntryKind::File, 5, 0644, {}, {}, {}, false};
  };
  auto folder = [&](std::string name) {
    return FileEntry{std::move(name), remote("elsewhere"), EntryKind::Directory, 0, 0755, {}, {}, {}, false};
  };
  std::vector<FileEntry> entries{file(".."), file("."), file(""), file("a/b"), file("/etc"),
                                 file(std::string("x\0y", 3)), folder(".."), folder("a/b"), folder("/tmp"),
                                 file("good.txt")};
  Response listing{Response::DirListing{remote("evil"), remote("evil"), entries}};
  h.server().misbehaviour().set<Request::ListDir>(Fault::reply(listing), 1);

  const fs::path outside = local / "outside";
  const fs::path target = outside / "target";
  fs::create_directories(outside);
  Outcome down = download("evil", true, target);
  EXPECT_EQ(message_of(down.follow_up), "Downloaded folder (1 file(s))");
  EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"target", "dir"},
                                                                {"target/good.txt", sha256(served() / "good.txt")}}));

  // A single item whose name is not plain is refused before anything is asked.
  Outcome single = download("good.txt", false, outside / "..");
  EXPECT_EQ(single.last().state, TransferState::failed("not a valid local file name: \"..\""));
  EXPECT_EQ(message_of(single.follow_up), "Download failed: not a valid local file name: \"..\"");
}

TEST_F(Transfers, FolderDownloadsStopOnLoopsAndOverlyDeepTrees) {
  // A folder that lists itself.
  const FileEntry self{"again", remote("loop"), EntryKind::Directory, 0, 0755, {}, {}, {}, false};
  Response listing{Response::DirListing{remote("loop"), remote("loop"), {self}}};
  h.server().misbehaviour().set<Request::ListDir>(Fault::reply(listing));
  Outcome loop = download("loop", true, local / "loop");
  h.server().misbehaviour().clear();
  EXPECT_EQ(loop.last().state,
            TransferState::failed(fmt::format("remote folder {} is listed inside its own tree", remote("loop"))));
  EXPECT_FALSE(fs::exists(local / "loop"));

  // A real tree one level deeper than the bound.
  fs::path deep = served() / "deep";
  for (std::size_t i = 0; i < net::MAX_FOLDER_DEPTH + 1; ++i) deep /= "d";
  fs::create_directories(deep);
  Outcome too_deep = download("deep", true, local / "deep");
  EXPECT_EQ(too_deep.last().state.kind(), Kind::Failed);
  EXPECT_THAT(too_deep.last().state.message(), StartsWith("remote folder tree deeper than 256 levels at "));
  EXPECT_FALSE(fs::exists(local / "deep"));
}

TEST_F(Transfers, LocalFailuresCarryTheSystemsText) {
  // A file that is not there.
  Outcome missing = upload(local / "gone.bin", "gone.bin");
  EXPECT_EQ(missing.last().state,
            TransferState::failed(fmt::format("failed to open local file {}: No such file or directory (os error 2)",
                                              (local / "gone.bin").string())));
  EXPECT_EQ(message_of(missing.follow_up), "Upload failed: " + missing.last().state.message());
  EXPECT_FALSE(fs::exists(served() / "gone.bin"));

  // A local folder that cannot be made (a file stands in its way); files done stay.
  write_file(served() / "tree" / "a" / "f", 3);
  write_file(local / "blocker", 1);
  Outcome blocked = download("tree", true, local / "blocker" / "tree");
  EXPECT_EQ(blocked.last().state, TransferState::failed("Not a directory (os error 20)"));

  // A remote name the local file system refuses.
  const std::string long_name(300, 'n');
  write_file(served() / "names" / "ok", 2);
  Outcome refused = download("names/ok", false, local / long_name);
  EXPECT_EQ(refused.last().state, TransferState::failed("File name too long (os error 36)"));
  EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 1);  // the blocker

  // The server's refusals carry its message.
  Outcome not_there = download("nothing-here", false, local / "n");
  EXPECT_EQ(not_there.last().state.kind(), Kind::Failed);
  EXPECT_THAT(message_of(not_there.follow_up), StartsWith("Download failed: "));
  EXPECT_FALSE(fs::exists(local / "n"));
  h.server().misbehaviour().set<Request::StreamWrite>(Fault::error(protocol::ErrorCode::PermissionDenied, "no room"), 1);
  write_file(local / "up.bin", 10);
  Outcome no_room = upload(local / "up.bin", "up.bin");
  EXPECT_EQ(no_room.last().state, TransferState::failed("no room"));
}

TEST_F(Transfers, DroppedConnectionFailsWithTheTransportsTextAndTheBackendRecovers) {
  write_file(local / "big.bin", 4 * kChunk);
  TransferControl control;
  control.toggle_pause();
  c.backend->start_upload(++id, local / "big.bin", remote("big.bin"), control);
  EXPECT_EQ(c.next<BackendEvent::TransferProgress>().state, TransferState::paused());

  // The server drops the whole connection, on another request, while the upload waits at
  // its first pause point.
  h.server().misbehaviour().set<Request::StreamWrite>(Fault::close_connection(), 1);
  const std::uint64_t first = id;
  c.backend->start_upload(++id, local / "big.bin", remote("other.bin"), {});
  // The other upload's Failed and Error, and the lost connection's report, which may come
  // before, between or after them.
  for (bool other_failed = false, lost = false; !(other_failed && lost);) {
    auto e = c.next_event();
    ASSERT_TRUE(e);
    other_failed = other_failed || e->is<BackendEvent::Error>();
    lost = lost || e->is<BackendEvent::Disconnected>();
  }
  control.toggle_pause();
  auto last = next_in(Kind::Failed);
  ASSERT_EQ(last.state.kind(), Kind::Failed);
  EXPECT_EQ(last.id, first);
  EXPECT_THAT(last.state.message(), HasSubstr("test server fault"));
  EXPECT_EQ(message_of(c.next_event()), "Upload failed: " + last.state.message());

  // A new sign-in on the same backend transfers again.
  h.login(c);
  c.next<BackendEvent::LoginSucceeded>();
  Outcome again = upload(local / "big.bin", "big.bin");
  EXPECT_EQ(again.last().state, TransferState::done());
  EXPECT_EQ(sha256(served() / "big.bin"), sha256(local / "big.bin"));
}

TEST_F(Transfers, SignedOutTransfersSendOnlyAnError) {
  c.backend->disconnect(false);
  c.backend->start_upload(1, local / "x", remote("x"), {});
  EXPECT_EQ(message_of(c.next_event()), "Not connected to server — cannot start upload.");
  c.backend->start_download(2, remote("x"), false, local / "x", {});
  EXPECT_EQ(message_of(c.next_event()), "Not connected to server — cannot start download.");
  EXPECT_TRUE(c.drain_now().empty());
}

}  // namespace
}  // namespace orvexa::integration
