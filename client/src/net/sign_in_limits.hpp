#pragma once
// How long a sign-in waits for the server. Kept apart from net/sign_in.hpp so the
// backend's header can hold them without pulling in the transport.

#include <chrono>

namespace orvexa::net {

// The QUIC handshake of the probe, of enrollment and of sign-in.
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{10'000};
// The whole Login or EnrollClient exchange: stream open, write, finish and reply.
inline constexpr std::chrono::milliseconds AUTH_REPLY_TIMEOUT{15'000};

struct SignInTimeouts {
  std::chrono::milliseconds connect = CONNECT_TIMEOUT;
  std::chrono::milliseconds auth_reply = AUTH_REPLY_TIMEOUT;
};

}  // namespace orvexa::net
