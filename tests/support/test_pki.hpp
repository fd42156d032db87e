#pragma once
// A throw-away PKI for tests: a CA and certificates signed by it, written as PEM files in the
// folder layout the product reads ("ca.crt", "ca.key", "server.crt", "server.key",
// "client.crt", "client.key"). Failures throw std::runtime_error: these are test fixtures.

#include <filesystem>
#include <string>
#include <vector>

namespace orvexa::test_support {

// The names the loopback test server answers to.
std::vector<std::string> default_server_names();

// Writes a fresh self-signed CA ("ca.crt", "ca.key") into `dir`, creating the folder. Every
// call makes a new key, so two calls give two unrelated CAs (the "other CA" of a test).
void write_ca(const std::filesystem::path& dir, const std::string& common_name = "Orvexa Test CA");

// Writes "server.crt" and "server.key" into `dir`, signed by the CA in `ca_dir` ("ca.crt",
// "ca.key"). Each name becomes a subject alternative name: an IP address when it parses as
// IPv4 or IPv6, a DNS name otherwise. The first name is also the common name.
void write_server_cert(const std::filesystem::path& dir, const std::filesystem::path& ca_dir,
                       const std::vector<std::string>& names = default_server_names());

// Writes "client.crt" and "client.key" into `dir`, signed by the CA in `ca_dir`, for TLS
// client authentication.
void write_client_cert(const std::filesystem::path& dir, const std::filesystem::path& ca_dir,
                       const std::string& common_name = "test-client");

// CA plus server certificate in one folder: the server bundle layout.
inline void write_server_pki(const std::filesystem::path& dir,
                             const std::vector<std::string>& names = default_server_names()) {
  write_ca(dir);
  write_server_cert(dir, dir, names);
}

// Whole file as text; throws when it cannot be read.
std::string read_text(const std::filesystem::path& file);

}  // namespace orvexa::test_support
