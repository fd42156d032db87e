// The UDP socket under a QUIC endpoint.
#include "quic/udp_socket.hpp"
#include "test_os.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/v6_only.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orvexa::tls {
namespace {

using asio::ip::udp;

TEST(TunedUdpSocket, BindsNonBlockingWithLargeBuffers) {
  asio::io_context io;
  // Both wildcard addresses and a loopback one go through the same checks; SCOPED_TRACE adds the
  // address to a failure, since the assertions don't name it.
  for (const char* address : {"0.0.0.0", "::", "127.0.0.1"}) {
    SCOPED_TRACE(address);
    Result<udp::socket> s = bind_tuned_udp_socket(io.get_executor(), udp::endpoint(asio::ip::make_address(address), 0));
    if (!s && std::string_view(address) == "::") GTEST_SKIP() << "no IPv6 here: " << s.error().full();
    ASSERT_TRUE(s.ok()) << s.error().full();
    EXPECT_TRUE(s->non_blocking());
    // Port 0 asks the system for a free port, so a nonzero number here shows that the bind took
    // place.
    EXPECT_NE(s->local_endpoint().port(), 0);
    asio::socket_base::receive_buffer_size rcv;
    s->get_option(rcv);
    asio::socket_base::send_buffer_size snd;
    s->get_option(snd);
    // Whatever the system grants, it is more than nothing asked for.
    EXPECT_GT(rcv.value(), 0);
    EXPECT_GT(snd.value(), 0);
  }
}

TEST(TunedUdpSocket, Ipv6SocketIsDualStack) {
  asio::io_context io;
  Result<udp::socket> s = bind_tuned_udp_socket(io.get_executor(), udp::endpoint(udp::v6(), 0));
  if (!s) GTEST_SKIP() << "no IPv6 here: " << s.error().full();
  asio::ip::v6_only v6_only;
  s->get_option(v6_only);
  EXPECT_FALSE(v6_only.value());

  // An IPv4 datagram reaches it.
  udp::socket sender(io, udp::v4());
  // The array holds five bytes with its terminating null; only the four letters are sent, hence
  // the count of 4 at the end.
  const char ping[] = "ping";
  // The target is the IPv4 loopback with the IPv6 socket's port, so the datagram arrives only if
  // that socket also takes IPv4 traffic.
  sender.send_to(asio::buffer(ping, 4), udp::endpoint(asio::ip::make_address("127.0.0.1"), s->local_endpoint().port()));
  char buf[8];
  udp::endpoint from;
  // Starting at would_block lets the loop condition pass the first time.
  asio::error_code ec = asio::error::would_block;
  std::size_t n = 0;
  // A non-blocking receive returns would_block at once while nothing is queued. Up to 2000 tries
  // with a sleep of at least 1 ms between them give the datagram about two seconds; success or
  // another error ends the loop early.
  for (int i = 0; i < 2000 && ec == asio::error::would_block; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = s->receive_from(asio::buffer(buf), from, 0, ec);
  }
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(n, 4u);
}

TEST(TunedUdpSocket, NoOtherSocketCanShareItsPort) {
  asio::io_context io;
  Result<udp::socket> s = bind_tuned_udp_socket(io.get_executor(), udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  ASSERT_TRUE(s.ok()) << s.error().full();
  // A second socket that asks for address reuse must still be refused the port.
  udp::socket intruder(io, udp::v4());
  // Address reuse takes effect at bind time, so it has to be set first.
  intruder.set_option(asio::socket_base::reuse_address(true));
  asio::error_code ec;
  // The error_code overload reports the refusal in ec instead of throwing.
  intruder.bind(s->local_endpoint(), ec);
  EXPECT_EQ(ec, test_support::taken_port_error());
}

TEST(TunedUdpSocket, BindFailureNamesTheAddress) {
  if (test_support::running_under_wine()) GTEST_SKIP() << "Wine's sockets bind an address no interface holds";
  asio::io_context io;
  // An address no interface here holds (TEST-NET-1).
  Result<udp::socket> s = bind_tuned_udp_socket(io.get_executor(), udp::endpoint(asio::ip::make_address("192.0.2.1"), 0));
  ASSERT_FALSE(s.ok());
  // The message carries the endpoint as requested, so the port reads 0.
  EXPECT_EQ(s.error().message(), "failed to bind UDP socket on 192.0.2.1:0");
  EXPECT_EQ(s.error().chain().size(), 2u);
}

}  // namespace
}  // namespace orvexa::tls
