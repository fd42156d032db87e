#pragma once
// The settings and profiles files: their exact JSON text, reading them at start-up and
// rewriting them whole when they change. Every failure is silent and falls back to defaults.

#include "app/settings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::app {

// The folder both files live in, inside the user's configuration folder.
inline constexpr std::string_view CONFIG_FOLDER_NAME = "sorvani-explorer";
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view PROFILES_FILE_NAME = "profiles.json";

// Where a profiles file that no longer parses is moved before a new one replaces it.
inline constexpr std::string_view SET_ASIDE_SUFFIX = ".unreadable";

// None when the user's configuration folder is unknown.
std::optional<std::filesystem::path> settings_file_path();
std::optional<std::filesystem::path> profiles_file_path();

// The files' text: two-space indentation, keys in record order, no final newline. Text that
// is not valid UTF-8 is written with U+FFFD in place of each bad sequence.
std::string settings_json(const AppSettings& settings);
std::string profiles_json(const std::vector<SavedProfile>& profiles);  // the first MAX_SAVED_PROFILES

// Either an object (unknown keys ignored) or an array of the values in key order; duplicate
// keys, wrong types and a "theme" other than "Dark" or "Light" are refused. A leading
// byte-order mark is accepted.
std::optional<AppSettings> parse_settings(std::string_view text);
// The whole list or none; at most the first MAX_SAVED_PROFILES are kept.
std::optional<std::vector<SavedProfile>> parse_profiles(std::string_view text);

// Reading a given file; none or empty on any failure.
std::optional<AppSettings> read_settings(const std::filesystem::path& file);
std::vector<SavedProfile> read_profiles(const std::filesystem::path& file);

// Writing a given file: folders created, the text written beside it and renamed over it, so a
// crash leaves the old file or the new one, never half of one. A profiles file that is there but
// does not parse is first kept aside under SET_ASIDE_SUFFIX. Errors are ignored.
void write_settings(const std::filesystem::path& file, const AppSettings& settings);
void write_profiles(const std::filesystem::path& file, const std::vector<SavedProfile>& profiles);

// The same at the usual places; reading gives the defaults and writing does nothing when the
// configuration folder is unknown.
std::optional<AppSettings> read_settings_file();
std::vector<SavedProfile> read_profiles_file();
void write_settings_file(const AppSettings& settings);
void persist_saved_profiles(const std::vector<SavedProfile>& profiles);

// A server address without the password of a "user:password@host" part.
std::string without_password(std::string_view address);

// The profile of a sign-in form: each field trimmed, the address without a password.
SavedProfile profile_from_form(std::string_view protocol, std::string_view server_input,
                               std::string_view tls_server_name, std::string_view certs_dir,
                               std::string_view username);

// Puts `profile` at the front, dropping every profile of the same protocol, address and user
// name, and keeps the first MAX_SAVED_PROFILES.
void remember_profile(std::vector<SavedProfile>& profiles, SavedProfile profile);

}  // namespace orvexa::app
