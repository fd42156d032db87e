#pragma once
// The UDP socket under a QUIC endpoint.

#include "error/error.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>

namespace orvexa::tls {

// A non-blocking UDP socket bound to `local`, dual-stack for IPv6, with no address reuse and the
// largest send and receive buffers the system grants (8, 4, 2 or 1 MiB, tried in that order;
// the system default when it refuses them all).
Result<asio::ip::udp::socket> bind_tuned_udp_socket(asio::any_io_executor executor,
                                                    const asio::ip::udp::endpoint& local);

}  // namespace orvexa::tls
