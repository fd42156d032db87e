#include "quic/udp_socket.hpp"

#include "quic/udp_io.hpp"

#include <asio/ip/v6_only.hpp>
#include <asio/socket_base.hpp>

#include <sstream>

namespace orvexa::tls {
namespace {

std::string address_text(const asio::ip::udp::endpoint& e) {
  std::ostringstream s;
  s << e;  // "[::]:0" or "0.0.0.0:0"
  return s.str();
}

template <typename Option>
void set_largest_buffer(asio::ip::udp::socket& socket) {
  for (int size : {8 << 20, 4 << 20, 2 << 20, 1 << 20}) {
    asio::error_code ec;
    socket.set_option(Option(size), ec);
    if (!ec) return;
  }
}

}  // namespace

Result<asio::ip::udp::socket> bind_tuned_udp_socket(asio::any_io_executor executor,
                                                    const asio::ip::udp::endpoint& local) {
  asio::ip::udp::socket socket(executor);
  asio::error_code ec;
  socket.open(local.protocol(), ec);
  if (ec) return Error(ec.message()).context(fmt::format("failed to create UDP socket for {}", address_text(local)));

  asio::error_code ignored;
  if (local.address().is_v6()) socket.set_option(asio::ip::v6_only(false), ignored);
  // No address reuse: on Linux it lets a later port-0 bind be handed this same port, and the
  // newer socket then takes every datagram meant for ours (UDP has no TIME_WAIT to wait out).
  set_largest_buffer<asio::socket_base::receive_buffer_size>(socket);
  set_largest_buffer<asio::socket_base::send_buffer_size>(socket);

  socket.non_blocking(true, ec);
  if (ec) {
    socket.close(ignored);
    return Error(ec.message());
  }
  quic::udp::claim_port(socket.native_handle());
  socket.bind(local, ec);
  if (ec) {
    socket.close(ignored);
    return Error(ec.message()).context(fmt::format("failed to bind UDP socket on {}", address_text(local)));
  }
  return socket;
}

}  // namespace orvexa::tls
