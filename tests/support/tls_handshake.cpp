/*
 * Runs a complete TLS handshake between two GnuTLS sessions in one thread, with two byte queues in
 * place of a network. setup binds each session to its Side, and the push and pull callbacks move
 * bytes through the queues. The loop then steps client and server in turn until both have settled.
 * After its handshake the server sends one byte that the client must read, because in TLS 1.3 a
 * client completes before the server has judged its certificate. status_of turns each end state
 * into a result.
 */
#include "tls_handshake.hpp"

#include <asio/ip/address.hpp>
#include <gnutls/gnutls.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace orvexa::test_support {
namespace {

using Queue = std::deque<unsigned char>;

enum class State { Handshaking, Done, Failed };

// The session keeps the address of its Side for the callbacks, so a Side must not move once setup
// has run; the queues belong to the caller.
struct Side {
  gnutls_session_t session = nullptr;
  Queue* in = nullptr;
  Queue* out = nullptr;
  State state = State::Handshaking;
  int error = 0;
  bool finished = false;  // client: read the server's first byte; server: sent it
  std::optional<tls::PeerCheck> check;
  std::function<tls::PeerCheck(gnutls_session_t)> verify;

  ~Side() {
    if (session) gnutls_deinit(session);
  }
};

ssize_t push(gnutls_transport_ptr_t p, const void* data, size_t size) {
  auto* side = static_cast<Side*>(p);
  auto* bytes = static_cast<const unsigned char*>(data);
  side->out->insert(side->out->end(), bytes, bytes + size);
  return static_cast<ssize_t>(size);
}

ssize_t pull(gnutls_transport_ptr_t p, void* data, size_t size) {
  auto* side = static_cast<Side*>(p);
  // An empty queue means try again later, not end of stream, which a return of 0 would signal.
  if (side->in->empty()) {
    gnutls_transport_set_errno(side->session, EAGAIN);
    return -1;
  }
  size_t n = std::min(size, side->in->size());
  std::copy_n(side->in->begin(), n, static_cast<unsigned char*>(data));
  side->in->erase(side->in->begin(), side->in->begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<ssize_t>(n);
}

int verify_cb(gnutls_session_t session) {
  auto* side = static_cast<Side*>(gnutls_session_get_ptr(session));
  // Kept so that status_of can give the check's own reason; the non-zero return only makes GnuTLS
  // abort the handshake.
  side->check = side->verify(session);
  return side->check->accepted ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

void check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

void setup(Side& side, unsigned flags, const std::string& priority, gnutls_certificate_credentials_t creds) {
  // With GNUTLS_NONBLOCK a handshake that lacks input returns GNUTLS_E_AGAIN, which hands the turn
  // to the other side in the same thread.
  check(gnutls_init(&side.session, flags | GNUTLS_NONBLOCK), "gnutls_init");
  check(gnutls_priority_set_direct(side.session, priority.c_str(), nullptr), "priority");
  check(gnutls_credentials_set(side.session, GNUTLS_CRD_CERTIFICATE, creds), "credentials");
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(tls::ALPN.data())),
                      static_cast<unsigned>(tls::ALPN.size())};
  check(gnutls_alpn_set_protocols(side.session, &alpn, 1, GNUTLS_ALPN_MANDATORY), "alpn");
  gnutls_session_set_ptr(side.session, &side);
  gnutls_session_set_verify_function(side.session, verify_cb);
  gnutls_transport_set_ptr(side.session, &side);
  gnutls_transport_set_push_function(side.session, push);
  gnutls_transport_set_pull_function(side.session, pull);
}

bool is_ip_literal(const std::string& name) {
  asio::error_code not_ip;
  asio::ip::make_address(name, not_ip);
  return !not_ip;
}

void step(Side& side, bool is_client) {
  if (side.state == State::Handshaking) {
    // A non-fatal code such as GNUTLS_E_AGAIN leaves the state alone, and the next round calls
    // again.
    int rc = gnutls_handshake(side.session);
    if (rc == 0) {
      side.state = State::Done;
    } else if (gnutls_error_is_fatal(rc)) {
      side.state = State::Failed;
      side.error = rc;
      // Tell the peer, as QUIC does with a CONNECTION_CLOSE carrying the alert.
      gnutls_alert_send_appropriate(side.session, rc);
    }
    return;
  }
  if (side.state != State::Done || side.finished) return;
  if (is_client) {
    unsigned char byte;
    ssize_t rc = gnutls_record_recv(side.session, &byte, 1);
    if (rc > 0) {
      side.finished = true;
    } else if (rc == 0 || gnutls_error_is_fatal(static_cast<int>(rc))) {
      side.state = State::Failed;
      // Zero is an orderly end of stream, yet the expected byte never came, so it counts as a
      // failure too.
      side.error = rc == 0 ? GNUTLS_E_PREMATURE_TERMINATION : static_cast<int>(rc);
    }
  } else {
    const unsigned char byte = 'k';
    if (gnutls_record_send(side.session, &byte, 1) == 1) side.finished = true;
  }
}

Status status_of(const Side& side, const char* stalled) {
  if (side.state == State::Failed) {
    // A rejection by this side's own check comes first, as its reason is more exact than the
    // general certificate error.
    if (side.check && !side.check->accepted) return Error(side.check->failure);
    std::string text = gnutls_strerror(side.error);
    if (side.error == GNUTLS_E_FATAL_ALERT_RECEIVED) {
      text += fmt::format(" ({})", gnutls_alert_get_name(gnutls_alert_get(side.session)));
    }
    return Error(text);
  }
  if (!side.finished) return Error(stalled);
  return ok_status();
}

}  // namespace

HandshakeOutcome run_memory_handshake(const tls::QuicClientConfig& client_config,
                                      const tls::QuicServerConfig& server_config, std::string_view server_name) {
  Queue to_server, to_client;
  Side client, server;
  client.in = &to_client;
  client.out = &to_server;
  server.in = &to_server;
  server.out = &to_client;
  std::string name(server_name);
  client.verify = [&](gnutls_session_t s) { return client_config.verify_server(s, name); };
  server.verify = server_config.verify_client;

  setup(client, GNUTLS_CLIENT, client_config.priority, client_config.credentials->get());
  // The server name extension carries host names only, so an IP address is not sent, though
  // verify_server still receives it.
  if (!is_ip_literal(name)) {
    check(gnutls_server_name_set(client.session, GNUTLS_NAME_DNS, name.data(), name.size()), "server name");
  }
  setup(server, GNUTLS_SERVER, server_config.priority, server_config.credentials->get());
  gnutls_certificate_server_set_request(server.session, GNUTLS_CERT_REQUEST);

  // Each round lets both sides consume what the other wrote; a handshake needs only a few.
  for (int round = 0; round < 50; ++round) {
    step(client, true);
    step(server, false);
    bool client_settled = client.state == State::Failed || client.finished;
    bool server_settled = server.state == State::Failed || server.finished;
    // A pair that stalls uses up its rounds; the unfinished side then gets the stalled text from
    // status_of.
    if (client_settled && server_settled && to_client.empty() && to_server.empty()) break;
  }

  HandshakeOutcome out;
  out.client = status_of(client, "client got no reply from the server");
  out.server = status_of(server, "server handshake did not complete");
  out.client_check = server.check;
  out.client_authenticated = server.state == State::Done && server.check && server.check->authenticated;
  // A client whose handshake was done but that got a fatal alert in place of the byte is Failed by
  // now, so it reports no version or cipher.
  if (client.state == State::Done) {
    out.version = gnutls_protocol_get_name(gnutls_protocol_get_version(client.session));
    out.cipher = gnutls_cipher_get_name(gnutls_cipher_get(client.session));
  }
  return out;
}

HandshakeTransport memory_transport() { return {"Memory", run_memory_handshake}; }

}  // namespace orvexa::test_support
