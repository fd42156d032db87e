// How a connection that the QUIC library gave up on ends: what its users read, and which
// CONNECTION_CLOSE goes to the peer.

#include "quic/detail/close_reason.hpp"

#include <gtest/gtest.h>
#include <ngtcp2/ngtcp2.h>

namespace orvexa::quic::detail {
namespace {

using Kind = CloseInfo::Kind;
using namespace std::chrono_literals;

// Builds the input for a close that came from the peer. Fields not set here keep the defaults of
// LibraryFailure, so a case that needs more, such as a stateless reset, changes the returned copy.
LibraryFailure peer_close(int liberr, bool application, std::uint64_t code, std::string reason) {
  LibraryFailure f;
  f.liberr = liberr;
  f.peer_application = application;
  f.peer_code = code;
  f.peer_reason = std::move(reason);
  return f;
}

// Input with no word from the peer: only the library's error code is set, and cases add the local
// details they need.
LibraryFailure failure(int liberr) {
  LibraryFailure f;
  f.liberr = liberr;
  return f;
}

struct Case {
  const char* name;
  LibraryFailure in;
  Kind kind;
  // Compared with error.full() for equality, so any change of wording in close_reason has to be
  // made here too.
  std::string error;  // the whole chain
  CloseFrame frame;
  // Cases that leave this out still check it: they expect an alert of 0.
  std::uint8_t alert = 0;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"peer application close", peer_close(NGTCP2_ERR_DRAINING, true, 7, "bye"), Kind::PeerApplication,
                 "connection closed by peer (code 7: bye)", CloseFrame::None});
  // An application code of 0 is still printed, unlike a transport code of 0, which gives the plain
  // "connection closed by peer".
  out.push_back({"peer application close without reason", peer_close(NGTCP2_ERR_CLOSING, true, 0, ""),
                 Kind::PeerApplication, "connection closed by peer (code 0)", CloseFrame::None});
  // QUIC carries a TLS alert as transport error 0x100 + alert, so 0x12a must read as alert 42.
  out.push_back({"peer refused our certificate", peer_close(NGTCP2_ERR_DRAINING, false, 0x100 + 42, ""),
                 Kind::PeerTransport, "TLS handshake refused by peer: TLS alert 42 (bad_certificate)", CloseFrame::None});
  out.push_back({"peer transport close, no error", peer_close(NGTCP2_ERR_DRAINING, false, 0, ""), Kind::PeerTransport,
                 "connection closed by peer", CloseFrame::None});
  out.push_back({"peer transport close, no error, a reason", peer_close(NGTCP2_ERR_DRAINING, false, 0, "done"),
                 Kind::PeerTransport, "connection closed by peer: done", CloseFrame::None});
  // Transport codes are shown in hexadecimal, application codes in decimal.
  out.push_back({"peer transport error", peer_close(NGTCP2_ERR_DRAINING, false, 0xa, "bad frame"), Kind::PeerTransport,
                 "connection closed by peer with transport error 0xa: bad frame", CloseFrame::None});
  {
    LibraryFailure f = peer_close(NGTCP2_ERR_DRAINING, false, 0, "");
    // Everything else equals the "no error" transport close above, so this flag alone must change
    // both kind and text.
    f.stateless_reset = true;
    out.push_back({"stateless reset", f, Kind::StatelessReset,
                   "connection reset by the peer (it no longer knows the connection)", CloseFrame::None});
  }
  {
    // The peer's close is the news even when we had refused its certificate meanwhile.
    LibraryFailure f = peer_close(NGTCP2_ERR_DRAINING, true, 3, "");
    f.peer_refused = true;
    f.peer_failure = "fingerprint mismatch";
    out.push_back({"peer close wins over our refusal", f, Kind::PeerApplication, "connection closed by peer (code 3)",
                   CloseFrame::None});
  }
  {
    LibraryFailure f = failure(NGTCP2_ERR_IDLE_CLOSE);
    // The limit is reported in milliseconds: 30 s becomes 30000 ms.
    f.idle_timeout = 30s;
    out.push_back({"idle time-out", f, Kind::IdleTimeout,
                   "connection lost: idle time-out (30000 ms without a packet from the peer)", CloseFrame::None});
  }
  out.push_back({"handshake time-out", failure(NGTCP2_ERR_HANDSHAKE_TIMEOUT), Kind::HandshakeTimeout,
                 "connection lost: handshake timed out", CloseFrame::None});
  out.push_back({"dropped", failure(NGTCP2_ERR_DROP_CONN), Kind::Failure, "connection dropped", CloseFrame::None});
  out.push_back({"retry asked", failure(NGTCP2_ERR_RETRY), Kind::Failure, "connection dropped", CloseFrame::None});
  {
    // The library only says that a callback failed; the text has to come from peer_failure. With
    // no alert recorded, 42 (bad_certificate) is expected.
    LibraryFailure f = failure(NGTCP2_ERR_CALLBACK_FAILURE);
    f.peer_refused = true;
    f.peer_failure = "fingerprint mismatch";
    out.push_back({"we refused the certificate, no alert raised", f, Kind::Failure,
                   "TLS handshake failed: fingerprint mismatch", CloseFrame::TlsAlert, 42});
    // The case above holds its own copy of f, so this changes only the next one, where the
    // recorded 48 takes the place of 42.
    f.tls_alert = 48;
    out.push_back({"we refused the certificate, alert raised", f, Kind::Failure,
                   "TLS handshake failed: fingerprint mismatch", CloseFrame::TlsAlert, 48});
  }
  {
    LibraryFailure f = failure(NGTCP2_ERR_CALLBACK_FAILURE);
    f.handshake_failure = "ALPN mismatch: the peer does not speak orvexa/1";
    // The recorded 40 must not reach the frame: an ALPN mismatch is expected to go out as 120
    // (no_application_protocol).
    f.tls_alert = 40;
    out.push_back({"protocol mismatch", f, Kind::Failure,
                   "TLS handshake failed: ALPN mismatch: the peer does not speak orvexa/1", CloseFrame::TlsAlert, 120});
  }
  {
    LibraryFailure f = failure(NGTCP2_ERR_CRYPTO);
    // No failure text is set, so the message names the alert itself.
    f.tls_alert = 40;
    out.push_back({"TLS failure", f, Kind::Failure, "TLS handshake failed: TLS alert 40 (handshake_failure)",
                   CloseFrame::TlsAlert, 40});
  }
  // The library supplies the end of the expected text, so a rewording there does not break the
  // case.
  out.push_back({"protocol failure", failure(NGTCP2_ERR_PROTO), Kind::Failure,
                 std::string("QUIC protocol failure: ") + ngtcp2_strerror(NGTCP2_ERR_PROTO), CloseFrame::LibraryError});
  return out;
}

TEST(QuicCloseReason, MapsEachLibraryFailure) {
  for (const Case& c : cases()) {
    // Names the case in every failure below; the EXPECT checks carry on, so one run shows all
    // mismatches.
    SCOPED_TRACE(c.name);
    CloseReason r = close_reason(c.in);
    EXPECT_EQ(r.info.kind, c.kind);
    EXPECT_EQ(r.info.error.full(), c.error);
    EXPECT_EQ(r.frame, c.frame);
    EXPECT_EQ(r.alert, c.alert);
  }
}

// The table does not compare info.code or info.reason, so this checks that both survive as
// separate fields besides being part of the error text.
TEST(QuicCloseReason, PeerCloseKeepsCodeAndReason) {
  CloseReason r = close_reason(peer_close(NGTCP2_ERR_DRAINING, true, 42, "going away"));
  EXPECT_EQ(r.info.code, 42u);
  EXPECT_EQ(r.info.reason, "going away");
}

}  // namespace
}  // namespace orvexa::quic::detail
