#pragma once
// Certificate folders: where bundles live, which files they hold, and writing the files an
// enrollment brings home. All files are PEM text.

#include "error/error.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::tls {

// The user's folders as the platform knows them. The common library cannot reach the
// client's platform layer, so the program installs it here at start-up; until then no
// folder is known (the folder look-ups then fall back to "./certs").
struct UserFolders {
  std::function<std::optional<std::filesystem::path>()> home;
  std::function<std::optional<std::filesystem::path>()> config;  // per-user application settings
};
void set_user_folders(UserFolders folders);

// The five files of a certificate folder.
struct CertBundlePaths {
  std::filesystem::path ca_cert;      // "ca.crt": the CA both sides trust
  std::filesystem::path server_cert;  // "server.crt"
  std::filesystem::path server_key;   // "server.key"
  std::filesystem::path client_cert;  // "client.crt": issued at enrollment
  std::filesystem::path client_key;   // "client.key"

  // Expands a leading tilde, then names the five files in that folder. Touches no disk.
  static CertBundlePaths from_dir(const std::filesystem::path& dir);

  // Whether ca.crt, client.crt and client.key (server side: server.crt, server.key) all exist.
  // Any failure to read their metadata counts as absent.
  bool exists_for_client() const;
  bool exists_for_server() const;

  friend bool operator==(const CertBundlePaths&, const CertBundlePaths&) = default;
};

// "~" alone becomes the home folder and "~/rest" the home folder joined with rest; every
// other path, or any path when no home folder is known, comes back unchanged.
std::filesystem::path expand_tilde_path(const std::filesystem::path& path);
std::filesystem::path expand_tilde_path(const std::filesystem::path& path,
                                        const std::optional<std::filesystem::path>& home);

// The folder name a server host gets below the per-server folder: trimmed, ASCII lower-case,
// every character outside [a-z0-9._-] one '_', "default" when nothing is left. Never "." or
// "..", so the folder is always a child of the servers folder.
std::string sanitize_host_for_dir(std::string_view host);

// configuration folder/sorvani-explorer/certs, or "./certs".
std::filesystem::path default_certs_dir();
std::filesystem::path default_certs_dir(const std::optional<std::filesystem::path>& config_dir);

// configuration folder/sorvani-explorer/servers/<sanitised host>, or ./certs/<sanitised host>.
std::filesystem::path server_certs_dir_for_host(std::string_view host);
std::filesystem::path server_certs_dir_for_host(std::string_view host,
                                                const std::optional<std::filesystem::path>& config_dir);

// The first of default_certs_dir(), "./certs" and "/etc/orvexad/certs" holding a complete
// bundle for that side; default_certs_dir() when none does.
std::filesystem::path discover_client_certs_dir();
std::filesystem::path discover_server_certs_dir();

// Writes ca.crt, client.crt and client.key (in that order) into `dir`, creating it. The
// folder is made private to its owner and client.key readable by its owner only; each file
// is replaced whole, so a crash never leaves a half-written one.
Result<CertBundlePaths> save_enrolled_client_certs(const std::filesystem::path& dir, std::string_view ca_pem,
                                                   std::string_view client_cert_pem,
                                                   std::string_view client_key_pem);

}  // namespace orvexa::tls
