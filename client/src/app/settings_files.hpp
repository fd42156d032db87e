#pragma once
// Reading the settings and profiles files at start-up.

#include "app/settings.hpp"

#include <optional>
#include <vector>

namespace orvexa::app {

// The settings file's record; none on any failure (no folder, no file, a bad file).
std::optional<AppSettings> read_settings_file();

// The saved sign-ins, newest first; empty on any failure.
std::vector<SavedProfile> read_profiles_file();

}  // namespace orvexa::app
