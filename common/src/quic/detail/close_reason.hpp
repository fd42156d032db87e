#pragma once
// Internal to the QUIC module: how a connection that ngtcp2 gave up on ends, what its
// users are told, and what the peer is told.

#include "quic/quic.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvexa::quic::detail {

// What the connection knew when an ngtcp2 call failed with `liberr`.
struct LibraryFailure {
  int liberr = 0;
  // The peer's CONNECTION_CLOSE (read when liberr says the connection is closing or draining).
  bool peer_application = false;  // an application error code rather than a transport one
  std::uint64_t peer_code = 0;
  std::string peer_reason;
  bool stateless_reset = false;
  // We refused the peer's certificate, for this reason.
  bool peer_refused = false;
  std::string peer_failure;
  // One of our handshake callbacks refused the handshake, for this reason.
  std::string handshake_failure;
  std::uint8_t tls_alert = 0;  // the alert the TLS stack raised, 0 when none
  std::chrono::milliseconds idle_timeout{0};
};

// The CONNECTION_CLOSE we send for a failure of ours.
enum class CloseFrame {
  None,          // the peer closed, the connection timed out or was dropped: nothing to say
  TlsAlert,      // a transport error carrying `alert`
  LibraryError,  // the transport error ngtcp2 names for the failure
};

struct CloseReason {
  CloseInfo info;
  CloseFrame frame = CloseFrame::None;
  std::uint8_t alert = 0;
};

CloseReason close_reason(const LibraryFailure& failure);

// "code 7" or "code 7: why", for close texts.
std::string close_suffix(std::uint64_t code, std::string_view reason);

}  // namespace orvexa::quic::detail
