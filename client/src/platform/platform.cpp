/*
 * Finds the user's folders, the fonts, the arguments and environment values, through known folders
 * on Windows and through HOME, the password database and the XDG files elsewhere. `home_dir` and
 * `config_dir` first look at a process-wide override kept under a mutex, then ask the system.
 * Outside Windows the other folders are built from those two, so an override reaches them as well.
 * Text that is not valid Unicode is turned into none, or into a replacement mark for an argument.
 */
#include "platform/platform.hpp"

#include "text/utf8.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace orvexa::platform {
namespace {

std::optional<std::filesystem::path> nonempty(std::optional<std::filesystem::path> p) {
  if (p && p->empty()) return std::nullopt;
  return p;
}

#ifdef _WIN32

std::optional<std::string> narrow(const wchar_t* w) {
  // With length -1 the count includes the terminator: "ab" gives 3, and the string is made 2 long.
  // An empty text gives 1, so it comes back as an empty string, not none.
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;  // unpaired surrogates are not valid text
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw) out = std::filesystem::path(raw);
  // The buffer must be freed even when the call failed; null is allowed. `out` holds its own copy
  // by now.
  CoTaskMemFree(raw);
  return nonempty(out);
}

#endif

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
#ifdef _WIN32
  std::wstring wname(name.begin(), name.end());  // variable names are ASCII
  const wchar_t* v = _wgetenv(wname.c_str());
  if (!v) return std::nullopt;
  return narrow(v);
#else
  // `getenv` needs a terminated string, which a `string_view` does not promise. A variable set to
  // nothing comes back as an empty string, so callers test for that.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v || !text::is_valid(v)) return std::nullopt;
  return std::string(v);
#endif
}

namespace xdg {

std::optional<std::filesystem::path> config_home(const Getenv& env,
                                                 const std::optional<std::filesystem::path>& home) {
  // An empty or relative value is passed over, as if the variable were not set.
  if (auto v = env("XDG_CONFIG_HOME"); v && !v->empty() && std::filesystem::path(*v).is_absolute()) {
    return std::filesystem::path(*v);
  }
  if (home) return *home / ".config";
  return std::nullopt;
}

// With home /home/u, the line XDG_DOWNLOAD_DIR="$HOME/Downloads" gives /home/u/Downloads. A
// matching line that is malformed or has another kind of value is skipped and leaves an earlier
// result standing.
std::optional<std::filesystem::path> user_dir(std::string_view name,
                                              const std::optional<std::filesystem::path>& config,
                                              const std::optional<std::filesystem::path>& home) {
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  if (!in) return std::nullopt;
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::optional<std::filesystem::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l(line);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (l.substr(0, key.size()) != key) continue;
    l.remove_prefix(key.size());
    // Needs the opening quote and at least one character after it.
    if (l.size() < 2 || l.front() != '"') continue;
    l.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      // A backslash makes the next character literal, so an escaped quote does not end the value.
      if (l[i] == '\\' && i + 1 < l.size()) {
        value += l[++i];
      } else if (l[i] == '"') {
        closed = true;
        break;
      } else {
        value += l[i];
      }
    }
    // A value without its closing quote is dropped; text after that quote is ignored.
    if (!closed || !text::is_valid(value)) continue;
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      if (!home) continue;
      // Drops the five characters of $HOME, then the slashes: joining a path that starts with a
      // slash would replace the home folder instead of extending it.
      auto rest = std::string_view(value).substr(5);
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      found = rest.empty() ? *home : *home / std::string(rest);
    } else if (!value.empty() && value.front() == '/') {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

}  // namespace xdg

#ifdef _WIN32

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return out;
  for (int i = 1; i < count; ++i) {
    auto arg = narrow(wide[i]);
    // An unreadable argument keeps its place, so those after it do not move up.
    out.push_back(arg ? std::move(*arg) : std::string("\xEF\xBF\xBD"));  // unpaired surrogates: U+FFFD
  }
  ::LocalFree(wide);
  return out;
}

std::filesystem::path font_dir() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return "fonts";
    // A result equal to the buffer size means the path was cut. A path of 300 characters fills the
    // first 260, then fits in 520.
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / "fonts";
}

namespace {
std::optional<std::filesystem::path> system_home_dir() { return known_folder(FOLDERID_Profile); }
std::optional<std::filesystem::path> system_config_dir() { return known_folder(FOLDERID_RoamingAppData); }
}  // namespace

std::optional<std::filesystem::path> downloads_dir() { return known_folder(FOLDERID_Downloads); }
std::optional<std::filesystem::path> desktop_dir() { return known_folder(FOLDERID_Desktop); }

#else

std::vector<std::string> program_arguments(int argc, char** argv) {
  // With `argc` 0 both ends are `argv`; starting at 1 would put the start past the end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::filesystem::path font_dir() { return ORVEXA_FONT_DIR; }

namespace {

std::optional<std::filesystem::path> system_home_dir() {
  if (auto v = env_var("HOME"); v && !v->empty()) return std::filesystem::path(*v);
  // No HOME: ask the password database, as login shells do.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` gives -1 when it knows no limit, hence the fixed size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // A user without an entry is reported as success with a null `result`. `pw_dir` points into
  // `buf`, so the path is built before `buf` goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      text::is_valid(result->pw_dir)) {
    return nonempty(std::filesystem::path(result->pw_dir));
  }
  return std::nullopt;
}

// Asks `home_dir`, not `system_home_dir`, so a moved home moves the .config fallback too.
std::optional<std::filesystem::path> system_config_dir() { return xdg::config_home(env_var, home_dir()); }

}  // namespace

std::optional<std::filesystem::path> downloads_dir() {
  return xdg::user_dir("DOWNLOAD", config_dir(), home_dir());
}

std::optional<std::filesystem::path> desktop_dir() {
  return xdg::user_dir("DESKTOP", config_dir(), home_dir());
}

#endif

namespace {
std::mutex overrides_mutex;
UserFolderPaths overrides;

// Returns a copy and frees the mutex before the caller asks the system. `system_config_dir` can
// come back here through `home_dir`, and locking the mutex twice on one thread would hang.
std::optional<std::filesystem::path> overridden(std::optional<std::filesystem::path> UserFolderPaths::*which) {
  std::lock_guard lock(overrides_mutex);
  return overrides.*which;
}
}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto p = overridden(&UserFolderPaths::home)) return p;
  return system_home_dir();
}

std::optional<std::filesystem::path> config_dir() {
  if (auto p = overridden(&UserFolderPaths::config)) return p;
  return system_config_dir();
}

// Replaces both folders at once: a field left empty hides an outer override and falls back to the
// system's folder.
UserFoldersOverride::UserFoldersOverride(UserFolderPaths folders) {
  std::lock_guard lock(overrides_mutex);
  saved_ = std::exchange(overrides, std::move(folders));
}

// Nested overrides must end in reverse order, since each one puts back what it found.
UserFoldersOverride::~UserFoldersOverride() {
  std::lock_guard lock(overrides_mutex);
  overrides = std::move(saved_);
}

}  // namespace orvexa::platform
