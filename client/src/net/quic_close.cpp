// The one place where the backend closes QUIC objects, so the transport's API is touched
// here alone.
#include "net/remote_backend.hpp"

namespace orvexa::net {

void close_connection(quic::Connection& /*conn*/, std::string_view /*reason*/) {
  // Filled in with the transport.
}

void close_endpoint(quic::Endpoint& /*endpoint*/, std::string_view /*reason*/) {}

}  // namespace orvexa::net
