/*
 * Opens http and https addresses with ShellExecuteA on Windows and by spawning xdg-open elsewhere,
 * ignoring any other address.
 */
#include "platform/browser.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

#include <string_view>

namespace orvexa::platform {

void open_in_browser(const std::string& url) {
  const std::string_view u(url);
  if (!u.starts_with("https://") && !u.starts_with("http://")) return;
#ifdef _WIN32
  ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
  std::string program = "xdg-open";
  std::string arg = url;
  // argv needs writable, null-terminated strings, hence the local copies; they have to live only
  // until posix_spawnp() returns. A child that is never waited for would remain as a zombie.
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  // The opener ends on its own; it is reaped off the window thread.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
#endif
}

}  // namespace orvexa::platform
