#pragma once
// How long a sign-in waits for the server, and how long its connection may stay silent.
// Kept apart from net/sign_in.hpp so the backend's header can hold them without pulling in
// the transport.

#include <chrono>
#include <optional>

namespace orvexa::net {

// The QUIC handshake of the probe, of enrollment and of sign-in.
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{10'000};
// The whole Login or EnrollClient exchange: stream open, write, finish and reply.
inline constexpr std::chrono::milliseconds AUTH_REPLY_TIMEOUT{15'000};

struct SignInTimeouts {
  std::chrono::milliseconds connect = CONNECT_TIMEOUT;
  std::chrono::milliseconds auth_reply = AUTH_REPLY_TIMEOUT;
  // How long the signed-in connection may go without a packet from the server before it
  // counts as lost (it pings at a third of that); none: the transport's tuning.
  std::optional<std::chrono::milliseconds> idle = std::nullopt;
};

}  // namespace orvexa::net
