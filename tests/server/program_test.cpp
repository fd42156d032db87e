// The orvexa-test-server program: its command line, the line it prints once ready, and a
// clean stop on SIGTERM.

#include "temp_dir.hpp"

#include <gmock/gmock.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

using orvexa::test_server::testing::TempDir;

// The program running with `args`, its standard output on a pipe.
class Program {
 public:
  // Spawns the program with its output on the pipe and its errors dropped.
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), ORVEXA_TEST_SERVER_BINARY);
    std::vector<char*> argv;
    // The pointers reach into the strings of `args`, so `args` must not change from here until the
    // spawn. The program's own path went in first, as argv[0].
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn failed");
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now. If it stayed open, `line` would wait for more
    // instead of seeing the end when the child exits.
    out_ = ::fdopen(fds[0], "r");
  }
  ~Program() {
    // The check matters: `wait` sets pid_ to -1, and kill with -1 signals every process the user
    // may signal. It also spares a child already collected.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_) std::fclose(out_);
  }

  // The next line of its output, empty at its end.
  std::string line() {
    std::string s;
    for (int c; (c = std::fgetc(out_)) != EOF && c != '\n';) s += static_cast<char>(c);
    return s;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  // Its exit status (-1 when killed by a signal).
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
};

TEST(Program, PrintsItsPortThenStopsCleanlyOnTerm) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "served");
  Program server({"--serve", (tmp / "served").string(), "--state", (tmp / "state").string(), "--user", "alice:pw"});
  std::string ready = server.line();
  // The pattern wants a first digit from 1 to 9, so a printed port of 0 fails. Reading this line
  // first also means SIGTERM comes after start-up.
  EXPECT_THAT(ready, ::testing::MatchesRegex("listening on 127\\.0\\.0\\.1:[1-9][0-9]*"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "state/certs/server.crt"));
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

TEST(Program, RefusesWhatItCannotServeSafely) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "served");
  const std::string served = (tmp / "served").string(), state = (tmp / "state").string();
  const std::vector<std::vector<std::string>> refused = {
      {"--serve", served, "--state", state},                                          // no account
      {"--serve", served, "--state", state, "--user", "nocolon"},                     // malformed account
      {"--serve", served, "--state", state, "--user", "a:b", "--listen", "0.0.0.0"},  // not loopback
      {"--serve", (tmp / "missing").string(), "--state", state, "--user", "a:b"},
  };
  for (const auto& args : refused) {
    Program p(args);
    // An empty line here is the end of the output: the program left without announcing a port.
    EXPECT_EQ(p.line(), "");
    EXPECT_EQ(p.wait(), 2) << args.back();
  }
}

}  // namespace
