/*
 * Builds the two client-side QUIC configurations and the check of trust on first use. Both
 * builders initialise GnuTLS, test the shared priority string, obtain credentials and fill a
 * QuicClientConfig whose verify_server callback decides about the server. The mutual TLS one
 * delegates that decision to the chain verification against the loaded CA. The other compares a
 * fingerprint and leaves what it saw in a slot shared between the verifier and the returned
 * TofuClientConfig.
 */
#include "tls/client_config.hpp"

#include "tls/gnutls_util.hpp"
#include "tls/peer_verify.hpp"
#include "tls/pem.hpp"

#include <gnutls/crypto.h>

#include <array>
#include <mutex>

namespace orvexa::tls {

void install_crypto_provider() {
  // GnuTLS initialises itself when loaded; the explicit call makes the start-up order plain
  // and the outcome is ignored, as a failure would show at the first handshake anyway.
  static std::once_flag once;
  std::call_once(once, [] { (void)gnutls_global_init(); });
}

TransportConfig build_transport_config() { return TransportConfig{}; }

std::string cert_sha256_fingerprint(std::span<const std::uint8_t> der) {
  std::array<std::uint8_t, 32> digest{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, der.data(), der.size(), digest.data());
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "SHA256:";
  // 7 characters of prefix, 64 hex digits and 31 colons make 102, so appending never reallocates.
  out.reserve(7 + 32 * 3 - 1);
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i > 0) out += ':';
    // High half of the byte first: 0xA5 gives 'A' (10), then '5'. Pins are compared as text, so
    // changing case or separator would make stored pins stop matching.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

TofuServerVerifier::TofuServerVerifier(std::optional<std::string> expected_fingerprint,
                                       std::shared_ptr<FingerprintSlot> observed)
    : expected_(std::move(expected_fingerprint)), observed_(std::move(observed)) {}

PeerCheck TofuServerVerifier::check_certificate(std::span<const std::uint8_t> end_entity) const {
  std::string seen = cert_sha256_fingerprint(end_entity);
  // Stored before the comparison, so the fingerprint of a refused certificate can be read as well.
  if (observed_) observed_->store(seen);
  // Nothing pinned: admitted, but not marked as verified. Only a matching pin sets both flags.
  if (!expected_) return PeerCheck{true, false, {}};
  if (*expected_ == seen) return PeerCheck{true, true, {}};
  // Worded like a bad signature so that a changed server certificate reads as one.
  return PeerCheck{false, false,
                   "invalid peer certificate: BadSignature (server certificate fingerprint " + seen +
                       " differs from the trusted one)"};
}

PeerCheck TofuServerVerifier::operator()(gnutls_session_t session, std::string_view) const {
  unsigned count = 0;
  const gnutls_datum_t* peers = gnutls_certificate_get_peers(session, &count);
  if (peers == nullptr || count == 0) return PeerCheck{false, false, "peer sent no certificates"};
  // GnuTLS puts the peer's own certificate first; any issuers after it play no part here.
  return check_certificate({peers[0].data, peers[0].size});
}

namespace detail {

Status check_quic_priority(std::string_view priority) {
  std::string text(priority);
  gnutls_priority_t prio = nullptr;
  const char* err_pos = nullptr;
  // The string copy supplies the terminating null that a string_view need not have. It must also
  // outlive the error text, since err_pos points into it.
  if (int rc = gnutls_priority_init2(&prio, text.c_str(), &err_pos, 0); rc < 0) {
    return gnutls_error(rc).context(fmt::format("invalid TLS priority string at \"{}\"", err_pos ? err_pos : ""));
  }
  const unsigned* ciphers = nullptr;
  int n = gnutls_priority_cipher_list(prio, &ciphers);
  bool has_aes128gcm = false;
  for (int i = 0; i < n; ++i) has_aes128gcm |= ciphers[i] == GNUTLS_CIPHER_AES_128_GCM;
  // The cipher list belongs to prio, so it is released only once the loop has read it.
  gnutls_priority_deinit(prio);
  if (!has_aes128gcm) return Error("TLS configuration lacks TLS_AES_128_GCM_SHA256, which QUIC requires");
  return ok_status();
}

}  // namespace detail

Result<QuicClientConfig> build_client_config(const CertBundlePaths& paths) {
  install_crypto_provider();
  Result<std::shared_ptr<Credentials>> loaded = detail::load_mutual_credentials(
      paths.ca_cert, paths.client_cert, paths.client_key, "failed to configure client mTLS identity");
  if (!loaded) return std::move(loaded).error();
  std::shared_ptr<Credentials> creds = std::move(*loaded);
  // Checked while building, so that an unusable priority string is reported here and not at the
  // first connection.
  if (Status s = detail::check_quic_priority(QUIC_PRIORITY); !s) return std::move(s).error();

  QuicClientConfig config;
  config.credentials = creds;
  // The check uses the credentials' trust anchors: only ca.crt, never the system's roots.
  config.verify_server = [creds](gnutls_session_t session, std::string_view server_name) {
    return detail::verify_peer_chain(session, creds->get(), server_name, GNUTLS_KP_TLS_WWW_SERVER, false);
  };
  config.priority = std::string(QUIC_PRIORITY);
  config.transport = build_transport_config();
  return config;
}

Result<TofuClientConfig> build_tofu_client_config(std::optional<std::string> pinned_fingerprint) {
  install_crypto_provider();
  if (Status s = detail::check_quic_priority(QUIC_PRIORITY); !s) return std::move(s).error();
  Result<std::shared_ptr<Credentials>> creds = detail::new_credentials();
  if (!creds) return std::move(creds).error();

  auto slot = std::make_shared<FingerprintSlot>();
  TofuClientConfig out;
  out.config.credentials = std::move(*creds);
  // The slot is copied into the verifier here and moved into the result below; in the other order
  // the verifier would get a null slot and record nothing.
  out.config.verify_server = TofuServerVerifier(std::move(pinned_fingerprint), slot);
  out.config.priority = std::string(QUIC_PRIORITY);
  out.config.transport = build_transport_config();
  out.observed_fingerprint = std::move(slot);
  return out;
}

}  // namespace orvexa::tls
