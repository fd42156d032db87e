/*
 * Reads and writes the settings and the saved sign-ins as JSON in the config folder. Reading goes
 * from file text through a strict parse to typed records, and one wrong value refuses the whole
 * text. Writing goes through a temporary file and a rename, and its failures are silent. Sign-in
 * addresses lose their password both when a profile is made from the form and again when it is
 * written.
 */
#include "app/settings_files.hpp"

#include "platform/platform.hpp"
#include "text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

namespace orvexa::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* THEME_KEY = "theme";
constexpr const char* SPLIT_KEY = "split_local_pane";
// The order matters: profile_from and profiles_json pair these with the SavedProfile fields by
// index, and the array form of a profile uses the same positions.
constexpr const char* PROFILE_KEYS[] = {"protocol", "server_input", "tls_server_name", "certs_dir", "username"};

// The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw.
std::string dump(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

// Parses strictly: any duplicate key in any object refuses the whole text.
std::optional<Json> parse_strict(std::string_view text) {
  // One set of keys per object still open, innermost last, so the same key in two sibling or
  // nested objects is not a duplicate. The check has to run during parsing, because the finished
  // object no longer shows that a key came twice.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end: open_objects.pop_back(); break;
      case Json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default: break;
    }
    // True keeps every value; the callback only watches and filters nothing out.
    return true;
  };
  // With exceptions off, a syntax error gives a discarded value, which is tested next.
  Json j = Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (j.is_discarded() || duplicate) return std::nullopt;
  return j;
}

// The match is exact and case-sensitive: "dark" gives nullopt.
std::optional<theme::ThemeMode> theme_from(const Json& j) {
  if (!j.is_string()) return std::nullopt;
  const auto& s = j.get_ref<const std::string&>();
  if (s == "Dark") return theme::ThemeMode::Dark;
  if (s == "Light") return theme::ThemeMode::Light;
  return std::nullopt;
}

// Accepts an object with the five keys, where extra keys are ignored, or an array of exactly five
// strings in the order of PROFILE_KEYS. A missing or non-string value refuses the profile.
std::optional<SavedProfile> profile_from(const Json& j) {
  SavedProfile p;
  std::string* const fields[] = {&p.protocol, &p.server_input, &p.tls_server_name, &p.certs_dir, &p.username};
  for (std::size_t i = 0; i < 5; ++i) {
    const Json* v = nullptr;
    if (j.is_object()) {
      auto it = j.find(PROFILE_KEYS[i]);
      if (it != j.end()) v = &*it;
    } else if (j.is_array()) {
      if (j.size() != 5) return std::nullopt;
      v = &j[i];
    }
    if (!v || !v->is_string()) return std::nullopt;
    *fields[i] = v->get<std::string>();
  }
  return p;
}

// An empty file gives an empty string, while nullopt means it could not be opened or read.
std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

// Writes beside the file and renames over it, so readers see the old file or the new one.
void replace_file(const fs::path& file, const std::string& text) {
  std::error_code ec;
  // An error here is not checked, since opening the temporary file then fails and returns.
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  tmp += ".tmp";
  {
    // The inner block closes the stream before the rename; some platforms refuse to rename an open
    // file.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  fs::rename(tmp, file, ec);
  // When the rename fails the old file is still in place, and only the temporary one is removed.
  if (ec) fs::remove(tmp, ec);
}

// Moves an unreadable profiles file out of the way under a name not taken yet.
void set_aside(const fs::path& file) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    fs::path aside = file;
    // The first try adds the bare suffix, the second adds the suffix and ".2", and so on up to
    // ".999".
    aside += std::string(SET_ASIDE_SUFFIX) + (n == 1 ? "" : "." + std::to_string(n));
    // A name whose existence cannot be determined is skipped like a taken one.
    if (fs::exists(aside, ec) || ec) continue;
    fs::rename(file, aside, ec);
    return;
  }
}

std::optional<fs::path> in_config_folder(std::string_view name) {
  auto config = platform::config_dir();
  if (!config) return std::nullopt;
  return *config / std::string(CONFIG_FOLDER_NAME) / std::string(name);
}

std::string trimmed(std::string_view s) { return std::string(text::trim_white_space(s)); }

}  // namespace

std::optional<fs::path> settings_file_path() { return in_config_folder(SETTINGS_FILE_NAME); }
std::optional<fs::path> profiles_file_path() { return in_config_folder(PROFILES_FILE_NAME); }

std::string settings_json(const AppSettings& settings) {
  Json j = Json::object();
  j[THEME_KEY] = settings.theme == theme::ThemeMode::Light ? "Light" : "Dark";
  j[SPLIT_KEY] = settings.split_local_pane;
  return dump(j);
}

std::string profiles_json(const std::vector<SavedProfile>& profiles) {
  Json list = Json::array();
  // Profiles past the first MAX_SAVED_PROFILES are not written; remember_profile puts the newest
  // first, so the older ones drop out.
  for (std::size_t i = 0; i < profiles.size() && i < MAX_SAVED_PROFILES; ++i) {
    const SavedProfile& p = profiles[i];
    Json j = Json::object();
    j[PROFILE_KEYS[0]] = p.protocol;
    j[PROFILE_KEYS[1]] = without_password(p.server_input);
    j[PROFILE_KEYS[2]] = p.tls_server_name;
    j[PROFILE_KEYS[3]] = p.certs_dir;
    j[PROFILE_KEYS[4]] = p.username;
    list.push_back(std::move(j));
  }
  return dump(list);
}

// Takes an object or an array of one or two values, theme first. The theme is required, but a
// missing split value keeps its default: ["Light"] gives the light theme with split_local_pane
// true. A split value that is not a boolean refuses the text.
std::optional<AppSettings> parse_settings(std::string_view text) {
  auto j = parse_strict(text);
  if (!j) return std::nullopt;
  const Json* theme_value = nullptr;
  const Json* split_value = nullptr;
  if (j->is_object()) {
    if (auto it = j->find(THEME_KEY); it != j->end()) theme_value = &*it;
    if (auto it = j->find(SPLIT_KEY); it != j->end()) split_value = &*it;
  } else if (j->is_array() && (j->size() == 1 || j->size() == 2)) {
    theme_value = &(*j)[0];
    if (j->size() == 2) split_value = &(*j)[1];
  }
  if (!theme_value) return std::nullopt;
  AppSettings out;
  auto theme = theme_from(*theme_value);
  if (!theme) return std::nullopt;
  out.theme = *theme;
  if (split_value) {
    if (!split_value->is_boolean()) return std::nullopt;
    out.split_local_pane = split_value->get<bool>();
  }
  return out;
}

std::optional<std::vector<SavedProfile>> parse_profiles(std::string_view text) {
  auto j = parse_strict(text);
  if (!j || !j->is_array()) return std::nullopt;
  std::vector<SavedProfile> out;
  for (const Json& item : *j) {
    auto p = profile_from(item);
    if (!p) return std::nullopt;
    // Items past the limit are still checked before being dropped, so a bad ninth item refuses the
    // list too.
    if (out.size() < MAX_SAVED_PROFILES) out.push_back(std::move(*p));
  }
  return out;
}

std::optional<AppSettings> read_settings(const fs::path& file) {
  auto text = read_text(file);
  if (!text) return std::nullopt;
  return parse_settings(*text);
}

// A missing, unreadable or refused file all give an empty list, so a caller cannot tell them from
// a file with no profiles.
std::vector<SavedProfile> read_profiles(const fs::path& file) {
  auto text = read_text(file);
  if (!text) return {};
  return parse_profiles(*text).value_or(std::vector<SavedProfile>{});
}

void write_settings(const fs::path& file, const AppSettings& settings) { replace_file(file, settings_json(settings)); }

void write_profiles(const fs::path& file, const std::vector<SavedProfile>& profiles) {
  // Whatever the user had there is kept, even if this program cannot read it.
  if (auto old = read_text(file); old && !parse_profiles(*old)) set_aside(file);
  replace_file(file, profiles_json(profiles));
}

std::optional<AppSettings> read_settings_file() {
  auto file = settings_file_path();
  if (!file) return std::nullopt;
  return read_settings(*file);
}

std::vector<SavedProfile> read_profiles_file() {
  auto file = profiles_file_path();
  if (!file) return {};
  return read_profiles(*file);
}

void write_settings_file(const AppSettings& settings) {
  if (auto file = settings_file_path()) write_settings(*file, settings);
}

void persist_saved_profiles(const std::vector<SavedProfile>& profiles) {
  if (auto file = profiles_file_path()) write_profiles(*file, profiles);
}

std::string without_password(std::string_view address) {
  std::size_t start = address.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  std::size_t end = address.find_first_of("/\\?#", start);
  if (end == std::string_view::npos) end = address.size();
  const std::string_view authority = address.substr(start, end - start);
  // The last "@" counts, so "a:b@c@host" becomes "a@host" and no piece of the password stays
  // behind.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(address);
  std::string out(address.substr(0, start + colon));
  out += address.substr(start + at);
  return out;
}

SavedProfile profile_from_form(std::string_view protocol, std::string_view server_input,
                               std::string_view tls_server_name, std::string_view certs_dir,
                               std::string_view username) {
  return SavedProfile{trimmed(protocol), without_password(trimmed(server_input)), trimmed(tls_server_name),
                      trimmed(certs_dir), trimmed(username)};
}

// Protocol, address and username identify a sign-in. An older entry with the same three is dropped
// even if its TLS name or certificate folder differs, so the new values win.
void remember_profile(std::vector<SavedProfile>& profiles, SavedProfile profile) {
  std::erase_if(profiles, [&](const SavedProfile& p) {
    return p.protocol == profile.protocol && p.server_input == profile.server_input && p.username == profile.username;
  });
  // The move comes after the erase because the comparison still reads profile. With eight others
  // saved, the insert makes nine and the resize drops the last, which is the one remembered
  // longest ago.
  profiles.insert(profiles.begin(), std::move(profile));
  if (profiles.size() > MAX_SAVED_PROFILES) profiles.resize(MAX_SAVED_PROFILES);
}

}  // namespace orvexa::app
