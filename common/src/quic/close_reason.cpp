/*
 * Turns a failed ngtcp2 call into the CloseInfo that the application sees and the close frame, if
 * any, that the peer is sent. close_reason sorts by the library's error code and uses peer_closed
 * when the connection is draining or closing; those cases, time-outs and drops leave the frame at
 * its default. TLS failures choose an alert, and what remains is reported as a library error.
 * Everything is read from the LibraryFailure, so the caller must fill it first.
 */
#include "quic/detail/close_reason.hpp"

#include "quic/detail/tls_session.hpp"

#include <fmt/format.h>
#include <ngtcp2/ngtcp2.h>

namespace orvexa::quic::detail {

std::string close_suffix(std::uint64_t code, std::string_view reason) {
  return reason.empty() ? fmt::format("code {}", code) : fmt::format("code {}: {}", code, reason);
}

namespace {

// A stateless reset carries no close code, so it is tested before the code is interpreted.
CloseInfo peer_closed(const LibraryFailure& f) {
  CloseInfo info;
  info.code = f.peer_code;
  info.reason = f.peer_reason;
  if (f.stateless_reset) {
    info.kind = CloseInfo::Kind::StatelessReset;
    info.error = Error("connection reset by the peer (it no longer knows the connection)");
  } else if (f.peer_application) {
    info.kind = CloseInfo::Kind::PeerApplication;
    info.error = Error(fmt::format("connection closed by peer ({})", close_suffix(info.code, info.reason)));
  } else {
    info.kind = CloseInfo::Kind::PeerTransport;
    // QUIC carries a TLS alert as 0x100 plus the alert number: 0x12a gives 0x2a, which is 42,
    // bad_certificate.
    if (info.code >= 0x100 && info.code < 0x200) {
      info.error = Error(alert_name(static_cast<unsigned>(info.code - 0x100))).context("TLS handshake refused by peer");
    } else if (info.code == 0) {
      info.error = Error(info.reason.empty() ? std::string("connection closed by peer")
                                             : fmt::format("connection closed by peer: {}", info.reason));
    } else {
      info.error = Error(fmt::format("connection closed by peer with transport error 0x{:x}{}", info.code,
                                     info.reason.empty() ? "" : ": " + info.reason));
    }
  }
  return info;
}

}  // namespace

CloseReason close_reason(const LibraryFailure& f) {
  CloseReason out;
  CloseInfo& info = out.info;
  const int rv = f.liberr;
  if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
    info = peer_closed(f);
    return out;
  }
  if (rv == NGTCP2_ERR_IDLE_CLOSE) {
    info.kind = CloseInfo::Kind::IdleTimeout;
    info.error = Error(fmt::format("connection lost: idle time-out ({} ms without a packet from the peer)",
                                   f.idle_timeout.count()));
    return out;
  }
  if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
    info.kind = CloseInfo::Kind::HandshakeTimeout;
    info.error = Error("connection lost: handshake timed out");
    return out;
  }
  if (rv == NGTCP2_ERR_DROP_CONN || rv == NGTCP2_ERR_RETRY) {
    info.kind = CloseInfo::Kind::Failure;
    info.error = Error("connection dropped");
    return out;
  }
  info.kind = CloseInfo::Kind::Failure;
  // The verifier's own text comes first, then the handshake failure text, and the bare alert name
  // only when neither exists. The first two are checked besides the error code because a failure
  // inside a callback may come back under another code.
  if (f.peer_refused || !f.handshake_failure.empty() || rv == NGTCP2_ERR_CRYPTO) {
    std::uint8_t alert = f.tls_alert;
    if (f.peer_refused)
      info.error = Error(f.peer_failure).context("TLS handshake failed");
    else if (!f.handshake_failure.empty())
      info.error = Error(f.handshake_failure).context("TLS handshake failed");
    else
      info.error = Error(alert_name(alert)).context("TLS handshake failed");
    if (!f.handshake_failure.empty() && !f.peer_refused) alert = 120;  // no_application_protocol
    // Zero means that TLS recorded no alert, yet the peer must still be told of a failure. A
    // refused certificate with tls_alert 0 therefore sends 42, while an ALPN mismatch sends 120
    // whatever tls_alert holds.
    if (alert == 0) alert = 42;                                        // bad_certificate
    out.frame = CloseFrame::TlsAlert;
    out.alert = alert;
    return out;
  }
  info.error = Error(fmt::format("QUIC protocol failure: {}", ngtcp2_strerror(rv)));
  out.frame = CloseFrame::LibraryError;
  return out;
}

}  // namespace orvexa::quic::detail
