#pragma once
// The records of the two files kept between runs: the settings and the saved sign-ins.

#include "theme/palette.hpp"

#include <string>

namespace orvexa::app {

struct AppSettings {
  theme::ThemeMode theme = theme::ThemeMode::Dark;
  bool split_local_pane = true;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// One remembered sign-in; never a password.
struct SavedProfile {
  std::string protocol;
  std::string server_input;
  std::string tls_server_name;
  std::string certs_dir;
  std::string username;

  friend bool operator==(const SavedProfile&, const SavedProfile&) = default;
};

inline constexpr std::size_t MAX_SAVED_PROFILES = 8;

}  // namespace orvexa::app
