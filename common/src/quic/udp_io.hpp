#pragma once
// The platform seam of the QUIC module: datagram I/O on a native UDP socket, with the
// Linux offloads (UDP_SEGMENT, UDP_GRO, recvmmsg) when the kernel has them and one call
// per datagram otherwise, which is also the whole of the Windows path (Winsock).
// Errors come back as -errno on every platform: Winsock's codes are mapped onto the
// errno values the callers test for.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvexa::quic::udp {

// The socket handle: a file descriptor on Linux, a 64-bit SOCKET on Windows. The socket is
// non-blocking (the endpoint's socket is opened that way).
#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

struct Caps {
  bool gso = false;  // one send carries many equal-sized datagrams
  bool gro = false;  // one receive may return many datagrams coalesced
  bool mmsg = false; // many receives per call
};

// Before the bind: no later socket may share the port, not even one that asks for address
// reuse. Linux refuses such a bind already; Windows grants it unless the port is claimed
// for exclusive use.
void claim_port(NativeSocket fd);

// Takes the port for this socket alone (clears SO_REUSEADDR), sets the don't-fragment bit
// (path MTU probing needs it), enables what `want_offload` allows and the kernel accepts,
// and reports it.
Caps tune(NativeSocket fd, bool ipv6, bool want_offload);

// Whether the kernel reports datagrams the path refused (Linux: IP_RECVERR, and
// IPV6_RECVERR on an IPv6 socket). Wanted only while a connect waits: while reports are on,
// every error the path sends back fails the socket's next send or receive once, and
// switching them off drops the reports not read yet.
enum class RefusalReports { Off, On };
void set_refusal_reports(NativeSocket fd, bool ipv6, RefusalReports reports);

// A datagram we sent to `to` came back refused: an ICMP "port unreachable", nothing
// listens on that port.
struct Refused {
  sockaddr_storage to{};
  socklen_t tolen = 0;
};

// Empties the socket's queue of error reports and hands back the refusals among them, at
// most out.size() (other reports, such as a datagram too large for the path, are dropped).
// Returns how many were put in `out`. Windows reports none.
std::size_t take_refusals(NativeSocket fd, std::span<Refused> out);

// At most this many segments go into one segmented send, and at most kMaxSendBytes.
inline constexpr std::size_t kMaxSegments = 64;
inline constexpr std::size_t kMaxSendBytes = 65'000;

// Sends `data` as datagrams of `segment` bytes (the last may be shorter) to `to`.
// Returns the bytes sent (a multiple of `segment` unless all was sent) or -errno; a
// partial result means the socket would block.
long send_segments(NativeSocket fd, Caps& caps, const sockaddr* to, socklen_t tolen, const std::uint8_t* data,
                   std::size_t len, std::size_t segment);

// Returns once the socket can take a send, or after `timeout_ms` milliseconds.
void wait_writable(NativeSocket fd, int timeout_ms);

struct RecvSlot {
  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
  std::size_t len = 0;      // filled in
  std::size_t segment = 0;  // datagram size inside `data` (== len when not coalesced)
  sockaddr_storage from{};
  socklen_t fromlen = 0;
};

// Receives up to slots.size() messages. Returns how many, 0 when none is waiting, or -errno.
int recv_batch(NativeSocket fd, const Caps& caps, std::span<RecvSlot> slots);

}  // namespace orvexa::quic::udp
