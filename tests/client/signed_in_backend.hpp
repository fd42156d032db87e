#pragma once
// A backend connected to a loopback test server as a sign-in leaves it: the connection and
// endpoint sit in its slots, and a repaint recorder lets the test wait for its events.

#include "backend_test_support.hpp"
#include "net/remote_backend.hpp"
#include "quic_loopback.hpp"

#include <memory>
#include <utility>

namespace orvexa::net::testing {

struct SignedInBackend {
  std::unique_ptr<RemoteBackend> backend = std::move(RemoteBackend::create()).value();
  std::shared_ptr<RecordingRepaint> repaint = std::make_shared<RecordingRepaint>();

  explicit SignedInBackend(LoopbackServer& server) {
    backend->set_repaint_ctx(repaint);
    auto client = LoopbackClient::connect(backend->runtime().executor(), server.address());
    backend->connection_slot()->replace(client.connection);
    backend->endpoint_slot()->replace(client.endpoint);
  }
};

}  // namespace orvexa::net::testing
