/*
 * Certificate folders are found, named and filled here. The program installs look-up functions
 * with set_user_folders, and the overloads without a folder argument fetch the home or
 * configuration folder through them before calling the overload that takes it explicitly.
 * Discovery builds the five file names for each candidate folder and tests which exist. Saving
 * expands the tilde, prepares the folder, then writes the files one after another.
 */
#include "tls/cert_bundle.hpp"

#include "text/path_text.hpp"
#include "text/utf8.hpp"
#include "tls/file_io.hpp"

#include <mutex>
#include <system_error>

namespace orvexa::tls {
namespace fs = std::filesystem;

namespace {

// Guards installed_folders, which look-ups may read while another thread installs new ones.
std::mutex folders_mutex;
UserFolders installed_folders;

// Called outside the lock: the platform's look-up may take its time.
std::optional<fs::path> ask(std::function<std::optional<fs::path>()> UserFolders::*which) {
  std::function<std::optional<fs::path>()> f;
  {
    std::lock_guard lock(folders_mutex);
    // The function is copied so that it stays valid if set_user_folders replaces the original
    // during the call, and so that a look-up may itself call back in here without deadlock.
    f = installed_folders.*which;
  }
  if (!f) return std::nullopt;
  return f();
}

std::optional<fs::path> home_folder() { return ask(&UserFolders::home); }
std::optional<fs::path> config_folder() { return ask(&UserFolders::config); }

// Tests existence only: the file is not opened, so a true result does not promise that its
// contents can be read.
bool metadata_readable(const fs::path& p) {
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  return !ec && fs::exists(st);
}

}  // namespace

void set_user_folders(UserFolders folders) {
  std::lock_guard lock(folders_mutex);
  installed_folders = std::move(folders);
}

CertBundlePaths CertBundlePaths::from_dir(const fs::path& dir) {
  fs::path d = expand_tilde_path(dir);
  return CertBundlePaths{d / "ca.crt", d / "server.crt", d / "server.key", d / "client.crt", d / "client.key"};
}

bool CertBundlePaths::exists_for_client() const {
  return metadata_readable(ca_cert) && metadata_readable(client_cert) && metadata_readable(client_key);
}

bool CertBundlePaths::exists_for_server() const {
  return metadata_readable(ca_cert) && metadata_readable(server_cert) && metadata_readable(server_key);
}

fs::path expand_tilde_path(const fs::path& path) { return expand_tilde_path(path, home_folder()); }

fs::path expand_tilde_path(const fs::path& path, const std::optional<fs::path>& home) {
  if (!home) return path;
  // The native text itself: a name that is not valid UTF-8 must reach the disk unchanged.
  const fs::path::string_type& text = path.native();
  if (text.size() == 1 && text[0] == '~') return *home;
  // With home "/home/u", "~/certs" becomes "/home/u/certs", while "~bob/certs" fails the test for
  // '/' and stays as it is.
  if (text.size() >= 2 && text[0] == '~' && text[1] == '/') return *home / fs::path(text.substr(2));
  return path;
}

std::string sanitize_host_for_dir(std::string_view host) {
  const std::string_view trimmed = text::trim_white_space(host);
  std::string out;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    // Decoding whole characters gives one '_' for "é" rather than two; "Example.com:443" becomes
    // "example.com_443".
    char32_t c = text::decode_lossy_at(trimmed, pos);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    // The cast loses nothing, as only ASCII characters are kept.
    out += keep ? static_cast<char>(c) : '_';
  }
  if (out.empty()) return "default";
  // "." or ".." would name the servers folder itself or its parent.
  if (out == "." || out == "..") return std::string(out.size(), '_');
  return out;
}

fs::path default_certs_dir() { return default_certs_dir(config_folder()); }

fs::path default_certs_dir(const std::optional<fs::path>& config_dir) {
  if (!config_dir) return fs::path(".") / "certs";
  return *config_dir / "sorvani-explorer" / "certs";
}

fs::path server_certs_dir_for_host(std::string_view host) { return server_certs_dir_for_host(host, config_folder()); }

fs::path server_certs_dir_for_host(std::string_view host, const std::optional<fs::path>& config_dir) {
  std::string name = sanitize_host_for_dir(host);
  if (!config_dir) return fs::path(".") / "certs" / name;
  return *config_dir / "sorvani-explorer" / "servers" / name;
}

namespace {
template <typename Complete>
fs::path discover(Complete complete) {
  fs::path fallback = default_certs_dir();
  // Order is priority: the per-user folder wins over the working directory, and that over the
  // system-wide one. Without a configuration folder the first two are the same path.
  for (const fs::path& dir : {fallback, fs::path(".") / "certs", fs::path("/etc/orvexad/certs")}) {
    if (complete(CertBundlePaths::from_dir(dir))) return dir;
  }
  return fallback;
}
}  // namespace

fs::path discover_client_certs_dir() {
  return discover([](const CertBundlePaths& p) { return p.exists_for_client(); });
}

fs::path discover_server_certs_dir() {
  return discover([](const CertBundlePaths& p) { return p.exists_for_server(); });
}

Result<CertBundlePaths> save_enrolled_client_certs(const fs::path& dir, std::string_view ca_pem,
                                                   std::string_view client_cert_pem, std::string_view client_key_pem) {
  // Expanded before the folder is created, since the file system calls would take "~" as a plain
  // name.
  fs::path d = expand_tilde_path(dir);
  std::error_code ec;
  fs::create_directories(d, ec);
  // The folder holds a private key: nobody but its owner may list or enter it.
  if (!ec) fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return Error(ec.message()).context(fmt::format("failed to create cert dir {}", text::path_to_utf8(d)));

  CertBundlePaths paths = CertBundlePaths::from_dir(d);
  // The first failure ends the save, and files already replaced stay. With the key written last, a
  // new folder does not pass exists_for_client until all three are in place.
  if (Status s = detail::replace_file(paths.ca_cert, ca_pem, false); !s) return std::move(s).error();
  if (Status s = detail::replace_file(paths.client_cert, client_cert_pem, false); !s) return std::move(s).error();
  if (Status s = detail::replace_file(paths.client_key, client_key_pem, true); !s) return std::move(s).error();
  return paths;
}

}  // namespace orvexa::tls
