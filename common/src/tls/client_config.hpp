#pragma once
// Client configurations for QUIC connections to the server: mutual TLS with an enrolled
// bundle, and trust on first use (the probe of an unknown server, then enrollment pinned to
// the fingerprint the user accepted). Plus the shared transport tuning and the fingerprint
// text the trust dialog shows.

#include "error/error.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/quic_config.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvexa::tls {

// GnuTLS priorities of every QUIC session: TLS 1.3 only, AES-128-GCM first (the cheapest
// on hardware with AES instructions), no middlebox compatibility records (QUIC has none).
inline constexpr std::string_view QUIC_PRIORITY =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:"
    "%DISABLE_TLS13_COMPAT_MODE";

// Process-wide initialisation of the crypto library; every configuration builder calls it,
// and calling it again does nothing.
void install_crypto_provider();

// The transport tuning shared by client and server.
TransportConfig build_transport_config();

// "SHA256:" and the 32 bytes of the SHA-256 digest of `der`, upper-case hex pairs joined
// by ':' (102 characters).
std::string cert_sha256_fingerprint(std::span<const std::uint8_t> der);

// Holds the fingerprint of the server certificate seen by the latest handshake. Written on
// the connection's thread during the handshake, read by whoever connected afterwards.
class FingerprintSlot {
 public:
  void store(std::string fingerprint) {
    std::lock_guard lock(mutex_);
    fingerprint_ = std::move(fingerprint);
  }
  std::optional<std::string> load() const {
    std::lock_guard lock(mutex_);
    return fingerprint_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> fingerprint_;
};

// Server-certificate check of trust on first use: records the fingerprint of whatever the
// server presents and accepts when nothing is pinned or the pin matches byte for byte. No
// chain, issuer, validity period or name is checked; GnuTLS still checks the handshake
// signature, which proves the server holds the certificate's key.
class TofuServerVerifier {
 public:
  TofuServerVerifier(std::optional<std::string> expected_fingerprint, std::shared_ptr<FingerprintSlot> observed);

  // The check of an end-entity certificate (DER).
  PeerCheck check_certificate(std::span<const std::uint8_t> end_entity) const;
  // As a ServerCertVerifier: checks the session's end-entity certificate.
  PeerCheck operator()(gnutls_session_t session, std::string_view server_name) const;

  const std::optional<std::string>& expected_fingerprint() const { return expected_; }
  const std::shared_ptr<FingerprintSlot>& observed_fingerprint() const { return observed_; }

 private:
  std::optional<std::string> expected_;
  std::shared_ptr<FingerprintSlot> observed_;
};

// Mutual TLS: trusts only the certificates of ca.crt, presents client.crt with client.key,
// and checks the server's chain and its name or IP address.
Result<QuicClientConfig> build_client_config(const CertBundlePaths& paths);

struct TofuClientConfig {
  QuicClientConfig config;  // no client certificate
  std::shared_ptr<FingerprintSlot> observed_fingerprint;
};
Result<TofuClientConfig> build_tofu_client_config(std::optional<std::string> pinned_fingerprint);

namespace detail {
// Fails unless `priority` is a valid GnuTLS priority string offering TLS_AES_128_GCM_SHA256,
// the suite QUIC's first packets are protected with.
Status check_quic_priority(std::string_view priority);
}  // namespace detail

}  // namespace orvexa::tls
