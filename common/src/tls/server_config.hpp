#pragma once
// The server daemon's half: the QUIC server configuration that checks client certificates
// against the CA, and issuing a client certificate bundle at enrollment. The client program
// never calls these.

#include "error/error.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/quic_config.hpp"

#include <string>
#include <string_view>

namespace orvexa::tls {

// Presents server.crt with server.key and verifies client certificates against ca.crt. With
// `allow_unauthenticated`, a client presenting no certificate is admitted unauthenticated
// (enrollment); one that presents a certificate must still chain to the CA.
Result<QuicServerConfig> build_server_config(const CertBundlePaths& paths, bool allow_unauthenticated);

// What enrollment hands the client (the three texts of EnrollOk).
struct IssuedClientBundle {
  std::string ca_cert_pem;
  std::string client_cert_pem;
  std::string client_key_pem;
};

// A new client certificate for `username`, signed by the CA of ca.crt with the ca.key beside
// it, on a key pair of its own. Without ca.key, the folder's client.crt and client.key are
// handed out unchanged. Writes nothing.
Result<IssuedClientBundle> issue_client_cert_bundle(const CertBundlePaths& paths, std::string_view username);

// The user name as it goes into a certificate: ASCII letters, digits, '-', '.', '@' and '_'
// only, at most 48 of them.
std::string clean_client_user_name(std::string_view username);
// "sorvani-client:<cleaned name>", or "sorvani-client" when nothing is left.
std::string client_common_name(std::string_view username);

}  // namespace orvexa::tls
