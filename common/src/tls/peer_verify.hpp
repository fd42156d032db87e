#pragma once
// Checking the certificate chain a peer presented in a handshake.

#include "tls/quic_config.hpp"

#include <optional>
#include <string_view>

namespace orvexa::tls::detail {

// Verifies the peer's chain of `session` against the trust anchors of `creds`: signatures,
// issuer, validity period, key purpose (`purpose_oid`) and, when given, the server name (a
// DNS name or an IP address literal). A peer without certificates is admitted, unverified,
// only when `allow_none` is set. Failures are worded "invalid peer certificate: <kind>".
PeerCheck verify_peer_chain(gnutls_session_t session, gnutls_certificate_credentials_t creds,
                            std::optional<std::string_view> server_name, const char* purpose_oid, bool allow_none);

}  // namespace orvexa::tls::detail
