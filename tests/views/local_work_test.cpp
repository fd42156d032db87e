// The local pane's disk work never holds up the window: with the real backend and a local
// operation that blocks, frames go on being drawn and the window answers clicks until the
// operation ends, and then its outcome shows.

#include "net/remote_backend.hpp"
#include "scratch_dir.hpp"
#include "view_harness.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace orvexa::testing {
namespace {

namespace fs = std::filesystem;

// Holds every local operation until opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool someone_waiting() {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(LocalWorkInWindow, ABlockedOperationLeavesTheWindowDrawingAndItsOutcomeShowsWhenItEnds) {
  test_support::ScratchDir folder;
  Gate gate;
  auto backend = std::move(net::RemoteBackend::create()).value();
  backend->set_local_op_runner([&gate](const net::LocalOp& op) {
    gate.wait();
    return net::run_local_op(op);
  });
  ViewHarness h(std::move(backend));
  auto& s = state_of(h.app());
  s.sign_in.logged_in = true;
  s.view.split_local_pane = true;
  s.local.dir = folder.path();

  h.frame();
  h.click_at(h.items.starting_with("+Dir").front()->centre());  // the local card's, drawn first
  ASSERT_TRUE(s.overlays.modal);
  h.frame();  // the name field takes the keyboard
  h.type("made");
  h.click("Create");
  ASSERT_TRUE(h.frames_until([&] { return gate.someone_waiting(); }));

  // The disk is stuck; the window is not.
  EXPECT_FALSE(s.overlays.modal) << "the dialog closed when its request went out";
  for (int i = 0; i < 10; ++i) h.frame();
  h.click("⇅ Transfers");
  EXPECT_TRUE(s.transfers.drawer_open) << "a click is still answered";
  EXPECT_FALSE(fs::exists(folder / "made"));

  gate.open();
  ASSERT_TRUE(h.frames_until([&] {
    return std::any_of(s.local.entries.begin(), s.local.entries.end(),
                       [](const protocol::FileEntry& e) { return e.name == "made"; });
  }));
  EXPECT_TRUE(fs::is_directory(folder / "made"));
}

}  // namespace
}  // namespace orvexa::testing
