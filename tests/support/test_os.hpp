#pragma once
// The few system calls the tests and benchmarks need beyond the standard library, one
// implementation per system (test_os_posix.cpp, test_os_windows.cpp; the build picks one),
// so the test sources themselves build everywhere.

#include <asio/error.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvexa::test_support {

// Sets an environment variable of this process, or removes it when `value` is none.
void set_env(const std::string& name, const std::optional<std::string>& value);

// An environment variable of this process as UTF-8, or none when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Sets (or removes) an environment variable for its lifetime, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), saved_(get_env(name_)) {
    set_env(name_, value);
  }
  ~ScopedEnv() { set_env(name_, saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Has the C runtime read TZ again, after it changed.
void reread_time_zone();

// What this system offers that some tests rest on; where one is missing (Windows, Wine)
// those tests skip and say why.
//
// The user's folders follow the environment (HOME, XDG_CONFIG_HOME), so a test can point them
// at a scratch folder; Windows takes them from its known folders instead.
bool user_folders_follow_environment();
// Files carry POSIX permission bits, and taking a folder's bits away makes it unreadable.
bool posix_file_modes();
// Any process may make symbolic links (on Windows only with a privilege, under Wine never).
bool can_make_symlinks();
// A Linux system: its tools (certtool through a shell, zenity as the file picker), its folders
// (/dev/shm), its error texts ("No such file or directory (os error 2)") and an environment of
// bytes.
bool linux_system();
// The program runs under Wine, whose sockets take some addresses a real system refuses.
bool running_under_wine();
// A child process can be started with no display to open a window on (no DISPLAY on Linux);
// on Windows every program on the desktop has one.
bool display_can_be_withheld();

// Whether this process runs with the rights that file permissions do not bind (root).
bool is_superuser();

// The error a bind gets for a port another socket holds: EADDRINUSE; on Windows WSAEACCES,
// as the endpoint's sockets claim their port for exclusive use.
asio::error_code taken_port_error();

// Makes a named pipe; false where the system has none (Windows) or on failure.
bool make_fifo(const std::filesystem::path& p);
// Opens the writing end of FIFO `p` without waiting and closes it, which lets a reader
// blocked in opening it go on.
void release_fifo(const std::filesystem::path& p);

// Whether two existing paths lie on one file system; none when either cannot be read.
std::optional<bool> same_file_system(const std::filesystem::path& a, const std::filesystem::path& b);

// The size of the folder entry itself: a symbolic link's own, not its target's.
std::uint64_t own_length(const std::filesystem::path& p);

// Runs `argv` (argv[0] a program path) with exactly the environment `env`, and returns its
// exit status (-1 when it did not exit normally) and what it wrote to standard output and error.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};
ProgramRun run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);

// This process's processor time (user and system) in seconds, and its peak resident memory.
double process_cpu_seconds();
std::uint64_t peak_resident_bytes();

}  // namespace orvexa::test_support
