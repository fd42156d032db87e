#pragma once
// Internal to the QUIC module: the GnuTLS side of a connection, one TLS 1.3 session wired
// to ngtcp2's crypto layer. Every GnuTLS call of the transport lives in tls_session.cpp.

#include "error/error.hpp"
#include "tls/quic_config.hpp"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvexa::quic::detail {

class TlsSession {
 public:
  // Called for the peer's certificate during the handshake; 0 accepts it.
  using Verify = int (*)(gnutls_session_t session);

  TlsSession() = default;
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Makes the session of either role with `priority` (ours when empty), `credentials` and
  // the one protocol `alpn` (which must outlive the session). `ref` is how ngtcp2's crypto
  // layer and `verify` find the connection again.
  Status init(bool server, const std::shared_ptr<tls::Credentials>& credentials, const std::string& priority,
              const std::string& alpn, ngtcp2_crypto_conn_ref* ref, Verify verify);
  // Client: the host name for SNI; an address (or nothing) sends none.
  Status set_server_name(const std::string& name);
  // Server: asks every client for a certificate, requiring one unless `optional`.
  void request_client_certificate(bool optional);

  // Whether the handshake settled on `alpn`.
  bool selected_alpn_is(std::string_view alpn) const;

  gnutls_session_t get() const { return session_; }

  static ngtcp2_crypto_conn_ref* conn_ref(gnutls_session_t session);
  static unsigned peer_certificate_count(gnutls_session_t session);

 private:
  gnutls_session_t session_ = nullptr;
  std::shared_ptr<tls::Credentials> credentials_;  // the session only borrows them
};

// Fills `dest` from the system's random generator; false on failure.
bool random_bytes(std::uint8_t* dest, std::size_t len);

// "TLS alert 120 (no_application_protocol)": the protocol's own names for the alerts.
std::string alert_name(unsigned alert);

}  // namespace orvexa::quic::detail
