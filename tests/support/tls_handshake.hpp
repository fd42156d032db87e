#pragma once
// Runs one TLS handshake between a client and a server configuration and reports what each
// side saw. The peer-certificate tests are written against HandshakeTransport, so the same
// cases run over any transport that can carry a handshake: the in-memory one here, or QUIC.

#include "error/error.hpp"
#include "tls/quic_config.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace orvexa::test_support {

struct HandshakeOutcome {
  Status client = ok_status();  // connected, or why not (holds the verifier's failure text)
  Status server = ok_status();
  // The server's verdict on the client, when its verifier ran.
  std::optional<tls::PeerCheck> client_check;
  // Server side: the client presented a certificate that was verified.
  bool client_authenticated = false;
  // What the client negotiated ("TLS1.3", "AES-128-GCM"), when its handshake completed.
  std::string version;
  std::string cipher;
};

// A transport whose server side never reports refused handshakes (QUIC's accept() only
// yields completed ones) fills `server` with a time-out error and learns `client_check` by
// wrapping the configuration's verify_client.
struct HandshakeTransport {
  std::string name;  // for test names: letters and digits only
  std::function<HandshakeOutcome(const tls::QuicClientConfig&, const tls::QuicServerConfig&,
                                 std::string_view server_name)>
      run;
};

// GnuTLS client and server sessions talking through two in-memory byte queues, set up the
// way the QUIC layer sets up its sessions: the configuration's priorities and credentials,
// ALPN "orvexa/1", a certificate requested (not required) by the server, and the
// configuration's verifier called from the session's verify function. The client sees a
// refusal of its certificate on its first read, as it would over QUIC.
HandshakeOutcome run_memory_handshake(const tls::QuicClientConfig& client, const tls::QuicServerConfig& server,
                                      std::string_view server_name);
HandshakeTransport memory_transport();

// The same over QUIC on loopback (the product's transport), with a time-out on each wait.
HandshakeOutcome run_quic_handshake(const tls::QuicClientConfig& client, const tls::QuicServerConfig& server,
                                    std::string_view server_name);
HandshakeTransport quic_transport();

// Test names show the transport, not its bytes.
inline void PrintTo(const HandshakeTransport& t, std::ostream* os) { *os << t.name; }

}  // namespace orvexa::test_support
