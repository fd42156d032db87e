/*
 * Implements the helpers with POSIX calls, mostly as thin wrappers that turn a failed call into
 * none, false or zero. The exception is run_program, which forks a child, sends its output to two
 * files in a temporary folder and reads them back after the child has ended. Using files rather
 * than pipes means that the child cannot block on a full pipe while the parent waits.
 */
#include "test_os.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace orvexa::test_support {

void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void reread_time_zone() { ::tzset(); }

bool user_folders_follow_environment() { return true; }
bool posix_file_modes() { return true; }
bool can_make_symlinks() { return true; }
bool linux_system() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}
bool running_under_wine() { return false; }
bool display_can_be_withheld() { return true; }

asio::error_code taken_port_error() { return asio::error::address_in_use; }

bool is_superuser() { return ::geteuid() == 0; }

bool make_fifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }

void release_fifo(const std::filesystem::path& p) {
  // Without O_NONBLOCK this would wait for a reader; with it, open fails with ENXIO when there is
  // none, and nothing is left to release.
  const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

std::optional<bool> same_file_system(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {}, sb {};
  // stat follows symbolic links, so a link counts as lying where its target does.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return std::nullopt;
  return sa.st_dev == sb.st_dev;
}

std::uint64_t own_length(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  auto dir = std::filesystem::temp_directory_path() / ("orvexa-run-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out_path = dir / "out", err_path = dir / "err";

  std::vector<std::string> argv_s = args;
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  // These pointers are taken only once both string vectors are full, since growing a vector can
  // move its strings and leave data() dangling.
  for (auto& s : argv_s) argv.push_back(s.data());
  for (auto& s : env_s) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  // The child starts the program with its output redirected; if execve fails it leaves through
  // _exit, so the parent's exit handlers and stdio buffers are not run twice, and the parent sees
  // status 127.
  if (pid == 0) {
    int o = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ProgramRun r;
  // A child killed by a signal has no exit code and reports -1.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  std::filesystem::remove_all(dir);
  return r;
}

double process_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::uint64_t peak_resident_bytes() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;  // Linux counts KiB
}

}  // namespace orvexa::test_support
