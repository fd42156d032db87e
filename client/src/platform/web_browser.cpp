#include "platform/web_browser.hpp"

#include "platform/native_os.hpp"

#ifdef _WIN32
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

namespace orvexa::platform {
namespace {

bool is_web_address(const std::string& url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace

void open_web_page(const std::string& url) {
  if (!is_web_address(url)) return;
#ifdef _WIN32
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, url.c_str(), -1, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, url.c_str(), -1, wide.data(), n);
  ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
  // An argument vector, never a shell: the address cannot become a command.
  std::string program = "xdg-open";
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  // Reaped off the window thread so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
#endif
}

}  // namespace orvexa::platform
