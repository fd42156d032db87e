// The signed-in window end to end: the views drawn headless, driven by clicks, on the real
// backend against the in-process test server. Opens a folder from the table, goes back,
// uploads a file with the toolbar and downloads it again, checking the bytes on disk; edits a
// file in an editor tab opened from the context menu and saves it to the server.

#include "harness.hpp"
#include "recording_repaint.hpp"
#include "scratch_dir.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace orvexa::integration {
namespace {

namespace fs = std::filesystem;
using app::PaneSide;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class MainWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(h.served_folder() / "docs");
    write_file(h.served_folder() / "docs" / "inside.txt", "inside");
    write_file(h.served_folder() / "notes.txt", "hello\n");  // in the first listing
    auto login = h.sign_in(client);
    window = std::make_unique<testing::ViewHarness>(std::move(client.backend));
    // Frames wait on the backend's repaint requests, as the real window does.
    window->app().connect_repaint(wakeup);
    window->app().apply_backend_event(net::BackendEvent(std::move(login)));
  }

  // Draws frames until `done` holds; each wait ends with the next event the backend sends.
  bool frames_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kEventDeadline;
    for (;;) {
      const auto seen = wakeup->count();
      window->frame();
      if (done()) return true;
      if (!wakeup->wait_until(seen + 1, until)) return false;
    }
  }

  const protocol::FileEntry* remote_row(const std::string& name) {
    for (const auto& e : state_of(window->app()).remote.entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
  // The centre of a row's name cell in the last frame.
  app::Vec2 row_of(const std::string& name) {
    window->frame();
    const auto* item = window->items.containing("  " + name);
    if (!item) ADD_FAILURE() << "no row " << name;
    return item ? testing::ViewHarness::centre(item->rect) : app::Vec2{};
  }

  Harness h;
  Client client;
  std::shared_ptr<test_support::RecordingRepaint> wakeup = std::make_shared<test_support::RecordingRepaint>();
  std::unique_ptr<testing::ViewHarness> window;
  test_support::ScratchDir local;
};

TEST_F(MainWindowEndToEnd, BrowsesUploadsAndDownloadsThroughTheViews) {
  auto& a = window->app();
  ASSERT_TRUE(frames_until([&] { return state_of(a).sign_in.logged_in && remote_row("docs") != nullptr; }));
  const app::RemotePath home = state_of(a).remote.dir;

  // Open a folder from the table, then come back.
  window->double_click_at(row_of("docs"));
  ASSERT_TRUE(frames_until([&] { return remote_row("inside.txt") != nullptr; }));
  EXPECT_NE(state_of(a).remote.dir, home);
  window->click("◀");
  ASSERT_TRUE(frames_until([&] { return state_of(a).remote.dir == home && remote_row("docs") != nullptr; }));

  // Upload a local file from the split view's toolbar.
  std::string bytes(300'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  const fs::path outbox = local.path() / "outbox";
  const fs::path inbox = local.path() / "inbox";
  fs::create_directories(outbox);
  fs::create_directories(inbox);
  write_file(outbox / "payload.bin", bytes);
  state_of(a).view.split_local_pane = true;
  a.navigate_local(outbox, app::History::Push);
  ASSERT_TRUE(frames_until([&] { return state_of(a).local.dir == outbox; }));
  window->click_at(row_of("payload.bin"));
  window->click("Local → Remote (1)");
  ASSERT_TRUE(frames_until([&] { return remote_row("payload.bin") != nullptr && a.active_transfer_count() == 0; }));
  EXPECT_EQ(read_file(h.served_folder() / "payload.bin"), bytes);

  // And download it again into another local folder.
  a.navigate_local(inbox, app::History::Push);
  ASSERT_TRUE(frames_until([&] { return state_of(a).local.dir == inbox; }));
  window->click_at(row_of("payload.bin"));  // the remote row: the local folder is empty
  window->click("← Remote to Local (1)");
  ASSERT_TRUE(frames_until([&] { return fs::exists(inbox / "payload.bin") && a.active_transfer_count() == 0; }));
  EXPECT_EQ(read_file(inbox / "payload.bin"), bytes);
}

TEST_F(MainWindowEndToEnd, EditsAFileOpenedFromTheContextMenuAndSavesItToTheServer) {
  auto& a = window->app();
  ASSERT_TRUE(frames_until([&] { return state_of(a).sign_in.logged_in && remote_row("notes.txt") != nullptr; }));
  const app::RemotePath path = remote_row("notes.txt")->path;

  window->click_at(row_of("notes.txt"), 1);
  ASSERT_TRUE(state_of(a).overlays.context_menu);
  window->click("📝  Preview / Edit");
  EXPECT_FALSE(state_of(a).overlays.context_menu);
  const auto loaded = [&] {
    const app::EditorTab* tab = a.find_editor(path);
    return tab != nullptr && !tab->loading;
  };
  ASSERT_TRUE(frames_until(loaded));
  EXPECT_EQ(a.find_editor(path)->text, "hello\n");

  // A click below the text puts the caret after its last line.
  window->frame();
  const auto& download = window->item("⬇ Download");
  window->click_at({download.rect.min.x - 200, download.rect.max.y + 200});
  window->type("world");
  EXPECT_EQ(a.find_editor(path)->text, "hello\nworld");
  window->frame();  // the toolbar, drawn before the field, shows the mark from the next frame
  EXPECT_TRUE(window->drawn("• Modified"));

  window->click("💾 Save (Ctrl+S)");
  ASSERT_TRUE(frames_until([&] { return !a.find_editor(path)->is_modified(); }));
  EXPECT_EQ(read_file(h.served_folder() / "notes.txt"), "hello\nworld");
  window->frame();
  EXPECT_FALSE(window->drawn("• Modified"));
}

}  // namespace
}  // namespace orvexa::integration
