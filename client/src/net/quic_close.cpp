// The one place where the backend closes QUIC objects.
#include "net/remote_backend.hpp"
#include "quic/quic.hpp"

namespace orvexa::net {

void close_connection(quic::Connection& conn, std::string_view reason) { conn.close(0, reason); }

void close_endpoint(quic::Endpoint& endpoint, std::string_view reason) { endpoint.close(0, reason); }

}  // namespace orvexa::net
