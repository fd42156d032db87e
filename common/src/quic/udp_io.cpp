#include "quic/udp_io.hpp"

#ifdef _WIN32
#include <mswsock.h>  // SIO_UDP_CONNRESET
#else
#include <netinet/in.h>
#include <netinet/udp.h>
#if defined(__linux__)
#include <linux/errqueue.h>
#endif
#include <poll.h>
#include <sys/uio.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef SOL_UDP
#define SOL_UDP 17
#endif

namespace orvexa::quic::udp {

namespace {

#if defined(__linux__)
#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif
#ifndef UDP_GRO
#define UDP_GRO 104
#endif
#endif

#ifdef _WIN32

// The errno value the callers know for the last Winsock error; others pass through as
// they are (Winsock's codes start at 10000, clear of errno's).
int last_error() {
  const int e = ::WSAGetLastError();
  switch (e) {
    case WSAEWOULDBLOCK: return EAGAIN;
    case WSAEINTR: return EINTR;
    case WSAENOBUFS: return ENOBUFS;
    case WSAEMSGSIZE: return EMSGSIZE;
    case WSAECONNRESET: return ECONNRESET;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    default: return e;
  }
}

long plain_send(NativeSocket fd, const sockaddr* to, socklen_t tolen, const std::uint8_t* data, std::size_t len) {
  const int n = ::sendto(fd, reinterpret_cast<const char*>(data), static_cast<int>(len), 0, to, tolen);
  return n == SOCKET_ERROR ? -1 : n;
}

long plain_recv(NativeSocket fd, RecvSlot& s) {
  int fromlen = static_cast<int>(sizeof(sockaddr_storage));
  const int n = ::recvfrom(fd, reinterpret_cast<char*>(s.data), static_cast<int>(s.capacity), 0,
                           reinterpret_cast<sockaddr*>(&s.from), &fromlen);
  s.fromlen = fromlen;
  return n == SOCKET_ERROR ? -1 : n;
}

#else

int last_error() { return errno; }

long plain_send(NativeSocket fd, const sockaddr* to, socklen_t tolen, const std::uint8_t* data, std::size_t len) {
  return static_cast<long>(::sendto(fd, data, len, 0, to, tolen));
}

long plain_recv(NativeSocket fd, RecvSlot& s) {
  s.fromlen = sizeof(sockaddr_storage);
  return static_cast<long>(
      ::recvfrom(fd, s.data, s.capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&s.from), &s.fromlen));
}

#endif

long send_one(NativeSocket fd, const sockaddr* to, socklen_t tolen, const std::uint8_t* data, std::size_t len) {
  for (;;) {
    long n = plain_send(fd, to, tolen, data, len);
    if (n >= 0) return n;
    const int e = last_error();
    if (e == EINTR) continue;
    return -e;
  }
}

}  // namespace

void claim_port(NativeSocket fd) {
#ifdef _WIN32
  BOOL on = TRUE;
  ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
#else
  (void)fd;
#endif
}

Caps tune(NativeSocket fd, bool ipv6, bool want_offload) {
  Caps caps;
  // The endpoint must be the only receiver on its port: while SO_REUSEADDR stays set, a
  // later bind to port 0 that sets it too may be handed this very port, and the newer
  // socket then takes every datagram meant for us.
  int off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&off), sizeof off);
#if defined(__linux__)
  // Probe mode: DF set, kernel PMTU estimate ignored; ngtcp2 does its own probing.
  int pmtu = IP_PMTUDISC_PROBE;
  ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);
  if (ipv6) {
    int pmtu6 = IPV6_PMTUDISC_PROBE;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &pmtu6, sizeof pmtu6);
  }
  if (want_offload) {
    int seg = 0;
    socklen_t seglen = sizeof seg;
    caps.gso = ::getsockopt(fd, SOL_UDP, UDP_SEGMENT, &seg, &seglen) == 0;
    int on = 1;
    caps.gro = ::setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
    caps.mmsg = true;
  }
#elif defined(_WIN32)
  // The don't-fragment bit; ngtcp2 does its own path MTU probing.
  DWORD on = TRUE;
  ::setsockopt(fd, IPPROTO_IP, IP_DONTFRAGMENT, reinterpret_cast<const char*>(&on), sizeof on);
  if (ipv6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_DONTFRAG, reinterpret_cast<const char*>(&on), sizeof on);
  // Windows reports an ICMP "port unreachable" for an earlier send as a failed receive
  // (WSAECONNRESET), which would end a server's loop over one client gone away.
  BOOL report = FALSE;
  DWORD unused = 0;
  ::WSAIoctl(fd, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &unused, nullptr, nullptr);
  (void)want_offload;
#else
  (void)fd;
  (void)ipv6;
  (void)want_offload;
#endif
  return caps;
}

void set_refusal_reports(NativeSocket fd, bool ipv6, RefusalReports reports) {
#if defined(__linux__)
  int on = reports == RefusalReports::On ? 1 : 0;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  if (ipv6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
#else
  // Windows reports a refusal as a failed receive without saying for which peer (and tune
  // switches that report off).
  (void)fd;
  (void)ipv6;
  (void)reports;
#endif
}

std::size_t take_refusals(NativeSocket fd, std::span<Refused> out) {
  std::size_t found = 0;
#if defined(__linux__)
  // Bounded, so a flood of reports cannot hold the endpoint; the rest wait for the next call.
  constexpr int kMaxReports = 64;
  for (int i = 0; i < kMaxReports; ++i) {
    Refused refused;
    std::uint8_t payload[1];  // the refused datagram itself is not wanted
    iovec iov{payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_storage))];
    msghdr msg{};
    msg.msg_name = &refused.to;
    msg.msg_namelen = sizeof refused.to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
      if (errno == EINTR) continue;
      break;  // the queue is empty
    }
    for (cmsghdr* cm = CMSG_FIRSTHDR(&msg); cm; cm = CMSG_NXTHDR(&msg, cm)) {
      const bool report = (cm->cmsg_level == IPPROTO_IP && cm->cmsg_type == IP_RECVERR) ||
                          (cm->cmsg_level == IPPROTO_IPV6 && cm->cmsg_type == IPV6_RECVERR);
      if (!report) continue;
      sock_extended_err ee;
      std::memcpy(&ee, CMSG_DATA(cm), sizeof ee);
      const bool icmp = ee.ee_origin == SO_EE_ORIGIN_ICMP || ee.ee_origin == SO_EE_ORIGIN_ICMP6;
      if (icmp && ee.ee_errno == ECONNREFUSED && found < out.size()) {
        refused.tolen = msg.msg_namelen;
        out[found++] = refused;
      }
    }
  }
#else
  (void)fd;
  (void)out;
#endif
  return found;
}

long send_segments(NativeSocket fd, Caps& caps, const sockaddr* to, socklen_t tolen, const std::uint8_t* data,
                   std::size_t len, std::size_t segment) {
#if defined(__linux__)
  if (caps.gso && len > segment) {
    iovec iov{const_cast<std::uint8_t*>(data), len};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr*>(to);
    msg.msg_namelen = tolen;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cm = CMSG_FIRSTHDR(&msg);
    cm->cmsg_level = SOL_UDP;
    cm->cmsg_type = UDP_SEGMENT;
    cm->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    std::uint16_t seg16 = static_cast<std::uint16_t>(segment);
    std::memcpy(CMSG_DATA(cm), &seg16, sizeof seg16);
    for (;;) {
      ssize_t n = ::sendmsg(fd, &msg, 0);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      // A device or route without segmentation support: fall back for good.
      if (errno == EIO || errno == EINVAL || errno == EOPNOTSUPP) {
        caps.gso = false;
        break;
      }
      return -errno;
    }
  }
#else
  (void)caps;
#endif
  std::size_t sent = 0;
  while (sent < len) {
    std::size_t n = std::min(segment, len - sent);
    long r = send_one(fd, to, tolen, data + sent, n);
    // What went out must not be queued again: a full buffer after some datagrams is a
    // partial send.
    bool full = r == -EAGAIN || r == -EWOULDBLOCK || r == -ENOBUFS;
    if (r < 0) return sent > 0 && full ? static_cast<long>(sent) : r;
    sent += n;
  }
  return static_cast<long>(sent);
}

int recv_batch(NativeSocket fd, const Caps& caps, std::span<RecvSlot> slots) {
  if (slots.empty()) return 0;
#if defined(__linux__)
  if (caps.mmsg) {
    constexpr std::size_t kMax = 32;
    std::size_t count = std::min(slots.size(), kMax);
    mmsghdr msgs[kMax];
    iovec iovs[kMax];
    alignas(cmsghdr) char controls[kMax][CMSG_SPACE(sizeof(int))];
    for (std::size_t i = 0; i < count; ++i) {
      iovs[i] = iovec{slots[i].data, slots[i].capacity};
      std::memset(&msgs[i], 0, sizeof msgs[i]);
      msgs[i].msg_hdr.msg_name = &slots[i].from;
      msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
      msgs[i].msg_hdr.msg_iov = &iovs[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      if (caps.gro) {
        msgs[i].msg_hdr.msg_control = controls[i];
        msgs[i].msg_hdr.msg_controllen = sizeof controls[i];
      }
    }
    int n;
    do {
      n = ::recvmmsg(fd, msgs, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
    for (int i = 0; i < n; ++i) {
      RecvSlot& s = slots[i];
      s.len = msgs[i].msg_len;
      s.segment = s.len;
      s.fromlen = msgs[i].msg_hdr.msg_namelen;
      if (caps.gro) {
        for (cmsghdr* cm = CMSG_FIRSTHDR(&msgs[i].msg_hdr); cm; cm = CMSG_NXTHDR(&msgs[i].msg_hdr, cm)) {
          if (cm->cmsg_level == SOL_UDP && cm->cmsg_type == UDP_GRO) {
            int seg = 0;
            std::memcpy(&seg, CMSG_DATA(cm), sizeof seg);
            if (seg > 0) s.segment = static_cast<std::size_t>(seg);
          }
        }
      }
    }
    return n;
  }
#endif
  (void)caps;
  RecvSlot& s = slots[0];
  long n;
  int e = 0;
  do {
    n = plain_recv(fd, s);
    // Windows reports a datagram longer than the buffer as an error and drops its rest:
    // it was never one of ours, so it is skipped.
    if (n < 0) e = last_error();
  } while (n < 0 && (e == EINTR || e == EMSGSIZE));
  if (n < 0) return e == EAGAIN || e == EWOULDBLOCK ? 0 : -e;
  s.len = static_cast<std::size_t>(n);
  s.segment = s.len;
  return 1;
}

void wait_writable(NativeSocket fd, int timeout_ms) {
#ifdef _WIN32
  WSAPOLLFD p{};
  p.fd = fd;
  p.events = POLLWRNORM;
  ::WSAPoll(&p, 1, timeout_ms);
#else
  pollfd p{fd, POLLOUT, 0};
  ::poll(&p, 1, timeout_ms);
#endif
}

}  // namespace orvexa::quic::udp
