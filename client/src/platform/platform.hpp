#pragma once
// The platform layer: the user's well-known folders and the environment. Everything that
// differs between Windows and Linux lives behind these functions; callers never #ifdef.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::platform {

// The value of an environment variable when it is set and valid UTF-8 text; none otherwise.
std::optional<std::string> env_var(std::string_view name);

// The program's arguments after its name, as UTF-8 text (Windows hands main() the ANSI
// code page's, which loses what that page cannot spell).
std::vector<std::string> program_arguments(int argc, char** argv);

// Where the program's fonts are: the "fonts" folder beside the program on Windows, where
// they ship with it; the system's font folder elsewhere.
std::filesystem::path font_dir();

// The user's folders; none when the platform cannot tell. Never throws.
std::optional<std::filesystem::path> home_dir();
std::optional<std::filesystem::path> config_dir();     // per-user application settings
std::optional<std::filesystem::path> downloads_dir();
std::optional<std::filesystem::path> desktop_dir();

// Moves the home and configuration folders for as long as it lives, the same way on every
// system (the Windows known folders follow no variable), so tests never reach the user's own.
// A folder left empty is the system's; the folders before come back when it goes.
struct UserFolderPaths {
  std::optional<std::filesystem::path> home = std::nullopt;
  std::optional<std::filesystem::path> config = std::nullopt;
};
class UserFoldersOverride {
 public:
  explicit UserFoldersOverride(UserFolderPaths folders);
  ~UserFoldersOverride();
  UserFoldersOverride(const UserFoldersOverride&) = delete;
  UserFoldersOverride& operator=(const UserFoldersOverride&) = delete;

 private:
  UserFolderPaths saved_;
};

// The XDG rules, with the environment and the home folder passed in so they can be checked
// against any set of variables.
namespace xdg {
using Getenv = std::function<std::optional<std::string>(std::string_view)>;

// XDG_CONFIG_HOME when it is an absolute path, else home/.config.
std::optional<std::filesystem::path> config_home(const Getenv& env,
                                                 const std::optional<std::filesystem::path>& home);

// One entry of user-dirs.dirs ("DOWNLOAD", "DESKTOP"): a line XDG_<NAME>_DIR="..." whose value
// starts with "$HOME/" or "/". The last matching line wins, as when the file is sourced.
std::optional<std::filesystem::path> user_dir(std::string_view name,
                                              const std::optional<std::filesystem::path>& config,
                                              const std::optional<std::filesystem::path>& home);
}  // namespace xdg

}  // namespace orvexa::platform
