// The Windows program's real window under Wine on a virtual display, worked from outside as a
// person works it: the sign-in page, trusting the Linux test server and enrolling with it, the
// served folder, an upload and a download through the panes, and one file each through Wine's
// own Save and Open dialogs; every file must arrive byte-identical. scripts/wine-tests runs it
// with the cross-built program (ORVEXA_WINE_PROGRAM) and the Linux test server
// (ORVEXA_TEST_SERVER); ORVEXA_WINE_SCREENSHOTS names a folder that keeps a picture of each step.
//
// Places are in window coordinates of the 1260 x 800 window in the dark theme. Before each click
// a sample point checks the colour there, so a layout that moved fails at that step.

#include "app/identity.hpp"
#include "scratch_dir.hpp"
#include "screen.hpp"
#include "run_command.hpp"
#include "test_os.hpp"
#include "theme/palette.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>

extern char** environ;

namespace orvexa::wine_window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program running in the background, its output in `log`; stopped when the object goes.
class Background {
 public:
  Background(std::vector<std::string> args, const fs::path& log) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = -1;
  }
  ~Background() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_random(const fs::path& p, std::size_t size) {
  std::mt19937_64 bits(size);
  std::string data(size, '\0');
  for (auto& c : data) c = static_cast<char>(bits());
  std::ofstream(p, std::ios::binary) << data;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::file_size(a, ec) == fs::file_size(b, ec) &&
         slurp(a) == slurp(b);
}

// The Windows path Wine gives a file of its C: drive.
std::string windows_path(const fs::path& drive_c, const fs::path& file) {
  std::string rel = file.lexically_relative(drive_c).string();
  for (auto& c : rel) c = c == '/' ? '\\' : c;
  return "C:\\" + rel;
}

// Places of the window, as the layout draws them at 1260 x 800.
constexpr Rect kPasswordField{380, 515, 420, 20};
constexpr Rect kSignInButton{380, 650, 60, 30};
constexpr Rect kTrustButton{392, 503, 20, 30};
constexpr Rect kRemoteFirstRow{760, 162, 300, 22};
constexpr int kRowPitch = 26;
constexpr Rect kLocalFirstRow{250, 162, 280, 22};
constexpr Rect kLocalToRemote{156, 12, 100, 24};
constexpr Rect kUploadFileButton{1010, 67, 40, 20};  // the remote pane's "⬆ File"
// The context menu opens at the pointer; its entries sit this far from it.
constexpr int kMenuCopyToLocal = 49, kMenuDownloadAs = 77, kMenuIndent = 70;
// Wine's file dialogs: the file name field, from the dialog's bottom right corner.
constexpr int kDialogNameFromRight = 250, kDialogNameFromBottom = 44;

int centre_x(Rect r) { return r.x + r.width / 2; }
int centre_y(Rect r) { return r.y + r.height / 2; }
Rect row(Rect first, int index) { return {first.x, first.y + index * kRowPitch, first.width, first.height}; }

class WineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto program = test_support::get_env("ORVEXA_WINE_PROGRAM");
    const auto server = test_support::get_env("ORVEXA_TEST_SERVER");
    if (!program || !server) GTEST_SKIP() << "run by scripts/wine-tests, which names the Windows program and the test server";
    screen_ = Screen::open();
    ASSERT_TRUE(screen_) << "no display: run under xvfb-run";
    if (auto dir = test_support::get_env("ORVEXA_WINE_SCREENSHOTS")) {
      shots_ = fs::absolute(*dir);
      fs::create_directories(*shots_);
    }

    // A Wine prefix of the test's own: its Windows user folders and settings are scratch too.
    // Wine links Desktop, Documents, Downloads and the like to HOME, so that is scratch as well.
    prefix_.emplace(dir_ / "wine");
    fs::create_directories(dir_ / "home");
    test_support::set_env("HOME", (dir_ / "home").string());
    test_support::set_env("WINEPREFIX", prefix_->string());
    test_support::run_command("wineboot -i");
    for (const auto& user : fs::directory_iterator(*prefix_ / "drive_c/users")) {
      if (user.path().filename() != "Public") home_ = user.path();
    }
    ASSERT_FALSE(home_.empty()) << "Wine made no user folder in " << prefix_->string();

    fs::create_directories(dir_ / "served");
    write_random(dir_ / "served/a-down.bin", 3 << 20);
    write_random(dir_ / "served/b-save.bin", 700'000);
    write_random(home_ / "up-local.bin", 2 << 20);
    write_random(home_ / "Documents/dialog-up.bin", 900'000);

    server_.emplace(std::vector<std::string>{*server, "--serve", (dir_ / "served").string(), "--state",
                                             (dir_ / "state").string(), "--user", "ana:wine-window-pw",
                                             "--port", "0", "--listen", "127.0.0.1"},
                    dir_ / "server.log");
    std::smatch m;
    std::string log;
    ASSERT_TRUE(wait_for(
        [&] {
          log = slurp(dir_ / "server.log");
          return std::regex_search(log, m, std::regex("listening on (127\\.0\\.0\\.1:[0-9]+)"));
        },
        10s))
        << log;
    address_ = m[1];

    client_.emplace(std::vector<std::string>{"wine", *program, "--server", address_, "--username", "ana"},
                    dir_ / "client.log");
  }

  void TearDown() override {
    if (::testing::Test::HasFailure()) keep("failure");
    client_.reset();
    server_.reset();
    if (prefix_) test_support::run_command("wineserver -k");
  }

  // The window's picture, or the screen's when the window is gone.
  Picture look() { return screen_->grab(); }
  // A place of the window on the screen.
  Rect on_screen(Rect r) const { return {window_.x + r.x, window_.y + r.y, r.width, r.height}; }
  bool shows(Rect r, theme::Color colour, int tolerance = 2) { return look().holds(on_screen(r), colour, tolerance); }
  void click(Rect r, int button = 1) {
    const Rect s = on_screen(r);
    screen_->click(centre_x(s), centre_y(s), button);
  }
  // Clicks a button once the toolkit shows it under the pointer. Right after a native dialog
  // closes, Wine may hand the window its focus or the pointer's entry late, and a press before
  // that is lost; a pointer that wiggles until the button lights up makes the press count.
  void press(Rect r, theme::Color hovered) {
    const Rect s = on_screen(r);
    int nudge = 0;
    ASSERT_TRUE(wait_for(
        [&] {
          screen_->point_at(centre_x(s) + (nudge++ % 2), centre_y(s));
          return look().holds(s, hovered, 2);
        },
        20s))
        << "the button does not light up under the pointer";
    screen_->click(centre_x(s), centre_y(s));
  }
  void keep(const std::string& step) {
    if (shots_) look().save_png(*shots_ / ("wine-" + step + ".png"));
  }

  // Types `path` into the file name field of the Wine dialog titled `title`, and confirms it.
  void answer_dialog(const std::string& title, const std::string& path) {
    std::optional<Rect> dialog;
    ASSERT_TRUE(wait_for([&] { return (dialog = screen_->find_window(title)).has_value(); }, 20s))
        << "no dialog titled " << title;
    keep("dialog-" + title);
    screen_->click(dialog->x + dialog->width - kDialogNameFromRight, dialog->y + dialog->height - kDialogNameFromBottom);
    screen_->tap_key("End shift+Home");  // over the preset name
    screen_->type(path);
    screen_->tap_key("Return");
    EXPECT_TRUE(wait_for([&] { return !screen_->find_window(title); }, 10s)) << title << " stayed open";
  }

  test_support::ScratchDir dir_;
  std::optional<fs::path> prefix_, shots_;
  fs::path home_;
  std::string address_;
  std::unique_ptr<Screen> screen_;
  std::optional<Background> server_, client_;
  Rect window_;
};

TEST_F(WineWindow, SignInEnrollAndFilesBothWaysThroughThePanesAndTheNativeDialogs) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  std::optional<Rect> window;
  ASSERT_TRUE(wait_for([&] { return (window = screen_->find_window(app::PRODUCT_NAME)).has_value(); }, 60s))
      << "the window did not open: " << slurp(dir_ / "client.log");
  window_ = *window;
  EXPECT_EQ(window_.width, 1260);
  EXPECT_EQ(window_.height, 800);

  // The sign-in page, filled from the command line but for the password.
  ASSERT_TRUE(wait_for([&] { return shows(kSignInButton, p.accent); }, 30s)) << "no sign-in page";
  EXPECT_TRUE(shows({60, 300, 20, 20}, p.bg)) << "the page's background";
  EXPECT_TRUE(shows({380, 150, 20, 20}, p.card)) << "the sign-in card";
  EXPECT_TRUE(shows(kPasswordField, p.input_bg)) << "the password field";
  keep("sign-in");
  click(kPasswordField);
  screen_->type("wine-window-pw");
  // The button rather than Enter: a press is kept for the next frame, a key that went up
  // before it is not.
  click(kSignInButton);

  // A server seen for the first time: trust it, and the device enrolls.
  ASSERT_TRUE(wait_for([&] { return shows(kTrustButton, p.accent); }, 30s)) << "no trust dialog";
  keep("trust");
  click(kTrustButton);
  const fs::path enrolled = home_ / "AppData/Roaming/sorvani-explorer/servers/127.0.0.1";
  ASSERT_TRUE(wait_for([&] { return fs::exists(enrolled / "client.crt"); }, 30s)) << slurp(dir_ / "client.log");
  EXPECT_TRUE(fs::exists(enrolled / "client.key"));
  EXPECT_TRUE(fs::exists(enrolled / "ca.crt"));

  // The served folder in the remote pane, the Windows home folder in the local one: names are
  // drawn in the text colour on each row.
  ASSERT_TRUE(wait_for([&] { return shows(row(kRemoteFirstRow, 1), p.text, 40); }, 30s)) << "no remote listing";
  keep("signed-in");
  int local_folders = 0;
  for (const auto& e : fs::directory_iterator(home_)) local_folders += e.is_directory();
  const Rect local_file = row(kLocalFirstRow, local_folders);
  EXPECT_TRUE(shows(local_file, p.text, 40)) << "no row for the local file after " << local_folders << " folders";

  // Upload: select the local file, then "Local → Remote (1)".
  click(local_file);
  ASSERT_TRUE(wait_for([&] { return shows(kLocalToRemote, p.accent); }, 10s)) << "the local file is not selected";
  click(kLocalToRemote);
  EXPECT_TRUE(wait_for([&] { return same_bytes(home_ / "up-local.bin", dir_ / "served/up-local.bin"); }, 60s))
      << "the upload did not arrive whole";

  // Download: "Copy to Local" from the first remote row's context menu.
  const Rect first = kRemoteFirstRow;
  click(first, 3);
  const Rect copy_to_local{centre_x(first) + kMenuIndent - 10, centre_y(first) + kMenuCopyToLocal - 6, 20, 12};
  ASSERT_TRUE(wait_for([&] { return shows(copy_to_local, p.card, 30) || shows(copy_to_local, p.panel, 30); }, 10s))
      << "no context menu";
  keep("context-menu");
  click(copy_to_local);
  EXPECT_TRUE(wait_for([&] { return same_bytes(dir_ / "served/a-down.bin", home_ / "a-down.bin"); }, 60s))
      << "the download did not arrive whole";

  // Download As: Wine's Save dialog, answered with a name of our own.
  const Rect second = row(kRemoteFirstRow, 1);
  click(second, 3);
  click({centre_x(second) + kMenuIndent - 10, centre_y(second) + kMenuDownloadAs - 6, 20, 12});
  answer_dialog("Save", windows_path(*prefix_ / "drive_c", home_ / "saved-as.bin"));
  EXPECT_TRUE(wait_for([&] { return same_bytes(dir_ / "served/b-save.bin", home_ / "saved-as.bin"); }, 60s))
      << "the file saved through the dialog did not arrive whole";

  // Upload through Wine's Open dialog from the remote pane's "⬆ File".
  press(kUploadFileButton, p.hover);
  answer_dialog("Open", windows_path(*prefix_ / "drive_c", home_ / "Documents/dialog-up.bin"));
  EXPECT_TRUE(wait_for([&] { return same_bytes(home_ / "Documents/dialog-up.bin", dir_ / "served/dialog-up.bin"); }, 60s))
      << "the file picked in the dialog did not arrive whole";
  keep("transfers");
  EXPECT_TRUE(client_->running()) << slurp(dir_ / "client.log");
}

}  // namespace
}  // namespace orvexa::wine_window
