#pragma once
// Internal to the QUIC module: socket addresses in the form ngtcp2 and the system calls
// take, and the clock ngtcp2 runs on.

#include "quic/udp_io.hpp"  // the system's socket address types

#include <asio/ip/udp.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace orvexa::quic::detail {

struct SockAddr {
  sockaddr_storage ss{};
  socklen_t len = 0;

  static SockAddr from(const asio::ip::udp::endpoint& ep) {
    SockAddr a;
    std::memcpy(&a.ss, ep.data(), ep.size());
    a.len = static_cast<socklen_t>(ep.size());
    return a;
  }
  static SockAddr from(const sockaddr* sa, socklen_t len) {
    SockAddr a;
    std::memcpy(&a.ss, sa, len);
    a.len = len;
    return a;
  }
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&ss); }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&ss); }
  asio::ip::udp::endpoint endpoint() const {
    asio::ip::udp::endpoint ep;
    std::memcpy(ep.data(), &ss, len);
    ep.resize(len);
    return ep;
  }
};

inline std::string to_text(const asio::ip::udp::endpoint& ep) {
  return ep.address().is_v6() ? fmt::format("[{}]:{}", ep.address().to_string(), ep.port())
                              : fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

// Whether datagrams to `a` stay on this machine (a v4-mapped IPv6 address included).
inline bool is_loopback(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
  return a.is_loopback();
}

// ngtcp2 time stamps: nanoseconds of the steady clock.
inline std::uint64_t now_ts() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

inline std::uint64_t to_ns(std::chrono::nanoseconds d) { return static_cast<std::uint64_t>(d.count()); }

}  // namespace orvexa::quic::detail
