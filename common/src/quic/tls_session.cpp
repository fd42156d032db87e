/*
 * Prepares a GnuTLS session to do the TLS handshake for a QUIC connection through ngtcp2's crypto
 * helper. init creates the session and must succeed before the server name, client certificate
 * request or ALPN query is used, since those work on session_ directly. The static functions take
 * a bare GnuTLS handle instead, so code that has only the handle can get back to the connection.
 */
#include "quic/detail/tls_session.hpp"

#include <asio/ip/address.hpp>
#include <fmt/format.h>
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <cctype>

namespace orvexa::quic::detail {

namespace {

// Used when the configuration names no priority: TLS 1.3 only, AES-128-GCM first (the
// cheapest suite where hardware AES exists), no middlebox compatibility mode.
constexpr const char* kDefaultPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%DISABLE_TLS13_COMPAT_MODE";

}  // namespace

TlsSession::~TlsSession() {
  // Runs before the members are destroyed, so credentials_ still holds the credentials while the
  // session goes away. It also frees a session that init created before failing at a later step.
  if (session_) gnutls_deinit(session_);
}

Status TlsSession::init(bool server, const std::shared_ptr<tls::Credentials>& credentials,
                        const std::string& priority, const std::string& alpn, ngtcp2_crypto_conn_ref* ref,
                        Verify verify) {
  // QUIC does not use TLS's EndOfEarlyData message, hence the extra flag.
  int rv = gnutls_init(&session_, (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rv != 0) return Error(fmt::format("gnutls_init failed: {}", gnutls_strerror(rv)));
  if ((server ? ngtcp2_crypto_gnutls_configure_server_session(session_)
              : ngtcp2_crypto_gnutls_configure_client_session(session_)) != 0)
    return Error("failed to prepare the TLS session for QUIC");
  const char* err_pos = nullptr;
  // On a syntax error GnuTLS points err_pos at the part of the string it could not parse, which
  // the message quotes.
  rv = gnutls_priority_set_direct(session_, priority.empty() ? kDefaultPriority : priority.c_str(), &err_pos);
  if (rv != 0) return Error(fmt::format("invalid TLS priority string at '{}': {}", err_pos ? err_pos : "", gnutls_strerror(rv)));
  if (!credentials) return Error("QUIC configuration has no TLS credentials");
  // GnuTLS keeps a pointer to the credentials rather than a copy, so this reference must last as
  // long as the session.
  credentials_ = credentials;
  rv = gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials->get());
  if (rv != 0) return Error(fmt::format("failed to set TLS credentials: {}", gnutls_strerror(rv)));
  // conn_ref reads this pointer back, and ngtcp2's GnuTLS callbacks find the connection through
  // it, so ref must stay valid while the session is in use.
  gnutls_session_set_ptr(session_, ref);
  gnutls_session_set_verify_function(session_, verify);
  gnutls_datum_t proto{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn.data())),
                       static_cast<unsigned>(alpn.size())};
  // Mandatory makes the handshake fail when the peers share no protocol, instead of going on
  // without one.
  rv = gnutls_alpn_set_protocols(session_, &proto, 1, GNUTLS_ALPN_MANDATORY);
  if (rv != 0) return Error(fmt::format("failed to set ALPN: {}", gnutls_strerror(rv)));
  return ok_status();
}

Status TlsSession::set_server_name(const std::string& name) {
  asio::error_code ec;
  // Parsing serves only as a test: success means the name is a literal address. Such a name, like
  // an empty one, sends no SNI and still returns success.
  asio::ip::make_address(name, ec);
  if (ec && !name.empty()) {  // SNI carries host names only, never addresses
    int rv = gnutls_server_name_set(session_, GNUTLS_NAME_DNS, name.data(), name.size());
    if (rv != 0) return Error(fmt::format("invalid TLS server name '{}': {}", name, gnutls_strerror(rv)));
  }
  return ok_status();
}

void TlsSession::request_client_certificate(bool optional) {
  // With REQUEST a client may finish the handshake without a certificate; with REQUIRE it fails.
  gnutls_certificate_server_set_request(session_, optional ? GNUTLS_CERT_REQUEST : GNUTLS_CERT_REQUIRE);
}

bool TlsSession::selected_alpn_is(std::string_view alpn) const {
  gnutls_datum_t proto{};
  // A nonzero result, as when no protocol was negotiated, gives false even for an empty alpn.
  return gnutls_alpn_get_selected_protocol(session_, &proto) == 0 &&
         std::string_view(reinterpret_cast<const char*>(proto.data), proto.size) == alpn;
}

ngtcp2_crypto_conn_ref* TlsSession::conn_ref(gnutls_session_t session) {
  return static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
}

unsigned TlsSession::peer_certificate_count(gnutls_session_t session) {
  // Stays zero when the peer presented no certificate, as GnuTLS may then leave it unset.
  unsigned count = 0;
  gnutls_certificate_get_peers(session, &count);
  return count;
}

bool random_bytes(std::uint8_t* dest, std::size_t len) { return gnutls_rnd(GNUTLS_RND_NONCE, dest, len) == 0; }

// Alert 40 has the GnuTLS name GNUTLS_A_HANDSHAKE_FAILURE and becomes "TLS alert 40
// (handshake_failure)"; a number GnuTLS does not know is shown alone.
std::string alert_name(unsigned alert) {
  const char* raw = gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(alert));
  if (!raw) return fmt::format("TLS alert {}", alert);
  std::string_view name = raw;
  if (name.starts_with("GNUTLS_A_")) name.remove_prefix(9);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return fmt::format("TLS alert {} ({})", alert, lower);
}

}  // namespace orvexa::quic::detail
