/*
 * Drives the file picker tasks with scripted dialog answers and checks the events they send. The
 * fixture runs one task at a time on its own event loop, then empties the channel; the stub
 * dialogs both supply the answers and record how each dialog was opened. The last test takes the
 * same way through a real backend, where the event arrives from other work and has to be polled
 * for.
 */
#include "net/pickers.hpp"

#include "stub_file_dialogs.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <thread>

namespace orvexa::net {
namespace {

namespace fs = std::filesystem;
using platform::DialogKind;
using test_support::StubFileDialogs;
using Paths = std::vector<fs::path>;

// Runs one picker task to its end and returns every event it sent.
class PickerTaskTest : public ::testing::Test {
 protected:
  // Builds the task from the shared stub and a fresh context, so events never carry over from one
  // run to the next. The loop returns once it has no work left, which is why the channel can be
  // emptied straight afterwards without waiting.
  template <typename MakeTask>
  std::vector<BackendEvent> run(MakeTask make_task) {
    auto [tx, rx] = EventChannel::make();
    TaskContext ctx{std::move(tx), make_slot<std::shared_ptr<platform::RepaintRequester>>()};
    asio::io_context io;
    // Detached discards the task's completion, so what it did shows only in the channel and in the
    // stub's recorded calls.
    asio::co_spawn(io, make_task(stub_, std::move(ctx)), asio::detached);
    io.run();
    return rx.drain();
  }

  // The stub lives as long as the test, so its recorded calls add up over several runs.
  std::shared_ptr<StubFileDialogs> stub_ = std::make_shared<StubFileDialogs>();
};

TEST_F(PickerTaskTest, ChoicesBecomeEvents) {
  // The paths are deliberately out of alphabetical order: the event has to keep the order of the
  // dialog's answer.
  stub_->push_answer(Paths{"/f/b.txt", "/f/a.txt", "/g/c"});
  auto events = run([](auto d, TaskContext ctx) { return pickers::upload_files(d, std::move(ctx)); });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(events[0].is<BackendEvent::UploadPathsPicked>());
  EXPECT_EQ(events[0].get_if<BackendEvent::UploadPathsPicked>()->paths, (Paths{"/f/b.txt", "/f/a.txt", "/g/c"}));

  stub_->push_answer(Paths{"/up/dir"});
  events = run([](auto d, TaskContext ctx) { return pickers::upload_folder(d, std::move(ctx)); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get_if<BackendEvent::UploadPathsPicked>()->paths, Paths{"/up/dir"});

  stub_->push_answer(Paths{"/certs/here"});
  events = run([](auto d, TaskContext ctx) { return pickers::certs_dir(d, std::move(ctx)); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get_if<BackendEvent::CertsDirPicked>()->path, fs::path("/certs/here"));

  const auto calls = stub_->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, DialogKind::OpenFiles);
  EXPECT_EQ(calls[1].kind, DialogKind::PickFolder);
  EXPECT_EQ(calls[2].kind, DialogKind::PickFolder);
  for (const auto& c : calls) EXPECT_FALSE(c.start.folder.has_value());  // the dialog's own defaults
}

TEST_F(PickerTaskTest, DownloadDestinations) {
  // A folder download lands one level below the chosen folder, named after the remote folder.
  stub_->push_answer(Paths{"/chosen"});
  auto events = run([](auto d, TaskContext ctx) {
    return pickers::download_destination(d, std::move(ctx), "/srv/photos", "photos", true, "/home/u/Downloads");
  });
  ASSERT_EQ(events.size(), 1u);
  const auto* dir = events[0].get_if<BackendEvent::DownloadDestPicked>();
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->remote_path.str(), "/srv/photos");
  // The chosen folder and the suggested name are joined, so /chosen and photos give
  // /chosen/photos.
  EXPECT_EQ(dir->local_path, fs::path("/chosen/photos"));
  EXPECT_TRUE(dir->is_dir);

  // A file is saved exactly where the user said, under whatever name they kept or typed.
  stub_->push_answer(Paths{"/else/renamed.pdf"});
  events = run([](auto d, TaskContext ctx) {
    return pickers::download_destination(d, std::move(ctx), "/srv/a.pdf", "a.pdf", false, "/home/u/Downloads");
  });
  ASSERT_EQ(events.size(), 1u);
  const auto* file = events[0].get_if<BackendEvent::DownloadDestPicked>();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->local_path, fs::path("/else/renamed.pdf"));
  EXPECT_FALSE(file->is_dir);

  const auto calls = stub_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, DialogKind::PickFolder);
  // The downloads folder passed in is only where the dialog starts; neither result above lies in
  // it.
  EXPECT_EQ(calls[0].start.folder, fs::path("/home/u/Downloads"));
  EXPECT_EQ(calls[1].kind, DialogKind::SaveFile);
  EXPECT_EQ(calls[1].start.folder, fs::path("/home/u/Downloads"));
  EXPECT_EQ(calls[1].start.file_name, "a.pdf");
}

TEST_F(PickerTaskTest, ServerNamesThatLeaveTheChosenFolderAreRefused) {
  // Joined to the chosen folder, two dots would lead to its parent, an empty name or a single dot
  // to the folder itself, and an absolute name would replace it altogether. The explicit length of
  // 3 is needed for the last name, as a plain literal would end at its zero byte.
  for (const std::string& name : std::vector<std::string>{"..", ".", "", "a/b", "/etc", std::string("x\0y", 3)}) {
    // Capturing the name by reference works because run() finishes the task before it returns.
    auto events = run([&](auto d, TaskContext ctx) {
      return pickers::download_destination(d, std::move(ctx), "/srv/x", name, true, "/home/u");
    });
    ASSERT_EQ(events.size(), 1u) << name;
    EXPECT_TRUE(events[0].is<BackendEvent::Error>()) << name;
  }
  EXPECT_TRUE(stub_->calls().empty());  // no dialog was even opened

  // For a file the user sees the preset; a hostile one is simply not offered.
  auto events = run([](auto d, TaskContext ctx) {
    return pickers::download_destination(d, std::move(ctx), "/srv/x", "../../.bashrc", false, "/home/u");
  });
  // No answer was scripted, so the dialog counts as cancelled and sends nothing. The recorded call
  // shows that it did open, with an empty name in place of the refused one.
  EXPECT_TRUE(events.empty());
  ASSERT_EQ(stub_->calls().size(), 1u);
  EXPECT_EQ(stub_->calls()[0].start.file_name, "");
}

TEST_F(PickerTaskTest, CancelSendsNothingAndAFailureIsReported) {
  // No answer scripted: each dialog is cancelled.
  auto events = run([](auto d, TaskContext ctx) { return pickers::upload_files(d, std::move(ctx)); });
  EXPECT_TRUE(events.empty());
  events = run([](auto d, TaskContext ctx) { return pickers::upload_folder(d, std::move(ctx)); });
  EXPECT_TRUE(events.empty());
  events = run([](auto d, TaskContext ctx) { return pickers::certs_dir(d, std::move(ctx)); });
  EXPECT_TRUE(events.empty());
  // A cancelled folder choice and a cancelled save dialog must both stay silent.
  for (bool is_dir : {true, false}) {
    events = run([&](auto d, TaskContext ctx) {
      return pickers::download_destination(d, std::move(ctx), "/srv/x", "x", is_dir, "/home/u");
    });
    EXPECT_TRUE(events.empty());
  }
  // Three pickers and the two download variants make five dialogs: each was really opened before
  // it was cancelled.
  EXPECT_EQ(stub_->calls().size(), 5u);

  // An error as the scripted answer stands for a dialog that could not be shown. Unlike a cancel
  // it must reach the user, with a prefix saying what failed.
  stub_->push_answer(Error("cannot start zenity: No such file or directory (os error 2)"));
  events = run([](auto d, TaskContext ctx) { return pickers::certs_dir(d, std::move(ctx)); });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(events[0].is<BackendEvent::Error>());
  EXPECT_EQ(events[0].get_if<BackendEvent::Error>()->message,
            "File dialog failed: cannot start zenity: No such file or directory (os error 2)");
}

TEST(BackendPickers, RunWithoutAConnectionAndReportThroughTheQueue) {
  auto backend = RemoteBackend::create();
  ASSERT_TRUE(backend.ok()) << backend.error().message();
  auto stub = std::make_shared<StubFileDialogs>();
  stub->push_answer(Paths{"/one", "/two"});
  (*backend)->set_file_dialogs(stub);
  (*backend)->pick_upload_files();

  std::vector<BackendEvent> events;
  // The limit turns a lost event into a failed assertion instead of an endless loop. A steady
  // clock is used so that changes to the system time cannot shorten or stretch it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop ends with the first batch that is not empty, and the size check below expects that
  // batch to hold exactly one event.
  while (events.empty() && std::chrono::steady_clock::now() < give_up) {
    events = (*backend)->drain_events();
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get_if<BackendEvent::UploadPathsPicked>()->paths, (Paths{"/one", "/two"}));
}

}  // namespace
}  // namespace orvexa::net
