#pragma once
// What a QUIC connection needs from the TLS side: credentials, the peer-certificate check
// and the transport tuning. Built by the tls module, consumed by the quic module.

#include <gnutls/gnutls.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvexa::tls {

inline constexpr std::string_view ALPN = "orvexa/1";

// Shared transport tuning of client and server.
struct TransportConfig {
  std::uint64_t max_bidi_streams = 256;       // concurrent bidirectional streams the peer may open
  std::uint64_t max_uni_streams = 64;         // concurrent unidirectional streams the peer may open
  std::uint64_t stream_receive_window = 32ull << 20;
  std::uint64_t connection_receive_window = 64ull << 20;
  std::uint64_t send_window = 32ull << 20;    // bytes a stream may have written but unacknowledged
  bool bbr = true;
  std::uint64_t initial_congestion_window = 240'000;
  bool path_mtu_discovery = true;
  std::chrono::seconds mtu_probe_interval{600};
  std::chrono::seconds mtu_black_hole_cooldown{60};
  std::uint16_t max_udp_payload = 1452;
  // Towards a peer on a loopback address, datagrams as large as one send takes (64 KiB).
  bool large_datagrams_on_loopback = true;
  std::uint16_t mtu_min_change = 20;
  std::chrono::milliseconds keep_alive{10'000};
  std::chrono::milliseconds idle_timeout{120'000};
};

// GnuTLS certificate credentials (trust anchors and/or our own identity), shared by every
// connection made with one configuration.
class Credentials {
 public:
  explicit Credentials(gnutls_certificate_credentials_t creds) : creds_(creds) {}
  ~Credentials() { gnutls_certificate_free_credentials(creds_); }
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  gnutls_certificate_credentials_t get() const { return creds_; }

 private:
  gnutls_certificate_credentials_t creds_;
};

// Outcome of a peer-certificate check made during the handshake.
struct PeerCheck {
  bool accepted = false;
  // The peer presented a certificate that was verified (server side: a signed-in client).
  bool authenticated = false;
  // Why the peer was refused; becomes part of the connection's error text, e.g.
  // "invalid peer certificate: UnknownIssuer".
  std::string failure;
};

// Runs on the connection's thread during the handshake, with the session whose peer
// certificates are available. `server_name` is what the client connected to.
//
// Sessions are set up with the configuration's priority string and credentials; GnuTLS's
// own certificate verification stays off, the verifier decides alone (from a verify
// function set with gnutls_session_set_verify_function). A client sends the server name as
// SNI only when it is not an IP address literal. A server asks every client for a
// certificate; its verifier also handles a client that presents none (admitted,
// unauthenticated, only when allow_unauthenticated is set).
using ServerCertVerifier = std::function<PeerCheck(gnutls_session_t session, std::string_view server_name)>;
using ClientCertVerifier = std::function<PeerCheck(gnutls_session_t session)>;

struct QuicClientConfig {
  std::shared_ptr<Credentials> credentials;
  ServerCertVerifier verify_server;
  std::string priority;  // GnuTLS priority string
  TransportConfig transport;
};

struct QuicServerConfig {
  std::shared_ptr<Credentials> credentials;
  ClientCertVerifier verify_client;
  // Admit clients that present no certificate (the enrollment connection has none).
  bool allow_unauthenticated = false;
  std::string priority;
  TransportConfig transport;
};

}  // namespace orvexa::tls
