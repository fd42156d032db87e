/*
 * Tests the zenity file dialogs in two layers. The first tests cover the pure functions that build
 * the argument list and split the program's output into paths. The fixture tests then start real
 * child processes: each writes a small shell script into a scratch folder, gives its path to
 * ZenityDialogs in place of zenity and runs the coroutine on an io_context until it finishes.
 * Those need Linux and are skipped elsewhere.
 */
#include "platform/zenity_dialogs.hpp"
#include "scratch_dir.hpp"
#include "test_os.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <fstream>
#include <iterator>

namespace orvexa::platform {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A start folder ends in a slash, which tells zenity to open that folder instead of preselecting
// an entry of that name. "/srv/" and "/d" both end up with a single slash before the file name.
TEST(ZenityArguments, OneArgumentPerValue) {
  struct Case {
    const char* what;
    DialogKind kind;
    DialogStart start;
    Args want;
  } cases[] = {
      {"files, no start", DialogKind::OpenFiles, {}, {"--file-selection", "--multiple", "--separator=\n"}},
      {"folder inside a start folder", DialogKind::PickFolder, {fs::path("/home/u/Downloads"), ""},
       {"--file-selection", "--directory", "--filename=/home/u/Downloads/"}},
      {"save with a preset name", DialogKind::SaveFile, {fs::path("/srv/"), "report final.pdf"},
       {"--file-selection", "--save", "--confirm-overwrite", "--filename=/srv/report final.pdf"}},
      // A name that looks like an option or holds shell syntax stays inside its own argument.
      {"hostile name", DialogKind::SaveFile, {fs::path("/d"), "--help; rm -rf ~ $(x)"},
       {"--file-selection", "--save", "--confirm-overwrite", "--filename=/d/--help; rm -rf ~ $(x)"}},
      {"save, no start", DialogKind::SaveFile, {}, {"--file-selection", "--save", "--confirm-overwrite"}},
  };
  for (const auto& c : cases) EXPECT_EQ(zenity_arguments(c.kind, c.start), c.want) << c.what;
}

// The final newline belongs to the output, not to a path. Between several files, a newline
// separates only where a slash follows: in "/x/line\nbreak\n/y\n" the text "break" stays part of
// the first path. A saved file's name loses just that one newline, so "/d/odd\n\n" becomes
// "/d/odd\n".
TEST(ZenityOutput, PathsInTheDialogsOrder) {
  using Paths = std::vector<fs::path>;
  struct Case {
    const char* what;
    DialogKind kind;
    std::string out;
    Paths want;
  } cases[] = {
      {"several files", DialogKind::OpenFiles, "/b/two\n/a/one\n", {"/b/two", "/a/one"}},
      {"a name holding a newline", DialogKind::OpenFiles, "/x/line\nbreak\n/y\n", {"/x/line\nbreak", "/y"}},
      {"nothing", DialogKind::OpenFiles, "\n", {}},
      {"a folder with spaces", DialogKind::PickFolder, "/a b/c\n", {"/a b/c"}},
      {"a saved file name ending in a newline keeps it", DialogKind::SaveFile, "/d/odd\n\n", {"/d/odd\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_zenity_output(c.kind, c.out), c.want) << c.what;
}

// Runs the process machinery against small scripts that stand in for zenity.
class ZenityProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so dir_ stays empty in that case.
    if (!test_support::linux_system()) GTEST_SKIP() << "zenity is Linux's picker; Windows has the shell's own dialogs";
    dir_ = test_support::make_unique_dir(fs::temp_directory_path(), "orvexa-dialogs-");
  }
  void TearDown() override {
    // TearDown runs after a skip too, when there is no folder to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    // The temporary stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing, so it must not outlive it.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  std::string read(const std::string& name) {
    // Read as binary and by iterators, so the NUL bytes between recorded arguments survive.
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

// Runs one coroutine to its end on a private io_context. The lambda refers to task and out by
// reference, which holds because run() returns only when the work is done. The optional spares T a
// default constructor.
template <typename T>
T run_one(asio::awaitable<T> task) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); }, asio::detached);
  io.run();
  return std::move(*out);
}

TEST_F(ZenityProcessTest, ChoiceCancelAndFailure) {
  // The script records its arguments NUL-separated, so the newline separator shows intact.
  const std::string args_file = (dir_ / "args").string();
  ZenityDialogs choose(script("choose", "printf '%s\\0' \"$@\" > '" + args_file + "'\nprintf '/a/one\\n/b/two\\n'"));
  auto files = run_one(choose.pick_files({fs::path("/start"), ""}));
  ASSERT_TRUE(files.ok()) << files.error().message();
  EXPECT_EQ(*files, (std::vector<fs::path>{"/a/one", "/b/two"}));
  std::string want_args;
  // Adding the character '\0' really appends a NUL to the std::string, to match the one that the
  // script's printf writes after each argument.
  for (const auto& a : zenity_arguments(DialogKind::OpenFiles, {fs::path("/start"), ""})) want_args += a + '\0';
  EXPECT_EQ(read("args"), want_args);

  // Exit status 1 means the user cancelled: the result is ok but empty, and the path already
  // printed is ignored.
  ZenityDialogs cancel(script("cancel", "printf '/not/this\\n'; exit 1"));
  auto none = run_one(cancel.pick_folder({}));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  // Another status is an error, not a cancel, and the message must name it.
  ZenityDialogs broken(script("broken", "exit 5"));
  auto failed = run_one(broken.save_file({}));
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find("exit status 5"), std::string::npos) << failed.error().message();

  ZenityDialogs missing((dir_ / "no-such-zenity").string());
  auto absent = run_one(missing.pick_files({}));
  ASSERT_FALSE(absent.ok());
  EXPECT_NE(absent.error().message().find("No such file or directory"), std::string::npos) << absent.error().message();
}

TEST_F(ZenityProcessTest, DialogsOpenTogetherAnswerIndependently) {
  // The slow dialog, opened first, only answers "/ok" once the quick one's answer has arrived,
  // all on one thread: waiting for a dialog must never hold up the thread or other dialogs.
  const std::string mark = (dir_ / "quick-done").string();
  ZenityDialogs quick(script("quick", "printf '/quick\\n'"));
  // Gives up after 1000 rounds of 0.01 s, about 10 seconds, and prints "/late". If the dialogs
  // held each other up, the test would therefore fail instead of hanging.
  ZenityDialogs slow(script("slow", "i=0\nwhile [ ! -e '" + mark + "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                    "if [ -e '" + mark + "' ]; then printf '/ok\\n'; else printf '/late\\n'; fi"));
  asio::io_context io;
  std::optional<fs::path> quick_answer, slow_answer;
  // mark is taken by value so that the coroutine owns its copy; the temporaries passed in below
  // are gone before io.run() starts. The two references are to locals that outlive the run.
  auto answer = [](FileDialogs& dialogs, std::optional<fs::path>& into, std::string mark) -> asio::awaitable<void> {
    auto r = co_await dialogs.pick_folder({});
    // A cancel stores "/failed" and an error leaves the optional empty, so neither can pass for
    // the expected path.
    if (r.ok()) into = r->value_or("/failed");
    // Creating the empty file is the signal the slow script polls for.
    if (!mark.empty()) std::ofstream{mark};
  };
  asio::co_spawn(io, answer(slow, slow_answer, ""), asio::detached);
  asio::co_spawn(io, answer(quick, quick_answer, mark), asio::detached);
  io.run();
  EXPECT_EQ(quick_answer, fs::path("/quick"));
  EXPECT_EQ(slow_answer, fs::path("/ok"));
}

}  // namespace
}  // namespace orvexa::platform
