#pragma once
// The server address a user types ("files.example:5000", "orvexad://alice@files/srv",
// "fe80::1", ...), parsed into what sign-in needs: where to connect, which name the TLS
// handshake checks, and the optional start folder and user name it carries.

#include "error/error.hpp"
#include "remote_path/path.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::endpoint {

inline constexpr std::uint16_t DEFAULT_PORT = 4433;

struct ServerEndpoint {
  std::string protocol;     // lower-case scheme followed by "://", e.g. "quic://"
  std::string host;         // host name or IP address, never in square brackets
  std::string server_name;  // the name the TLS handshake checks
  std::optional<remote_path::RemotePath> path;  // absent when empty or "/"
  std::optional<std::string> username;          // absent when empty
  std::uint16_t port = DEFAULT_PORT;

  // `default_protocol` applies to an address without "://" ("quic://", "https", "" for quic).
  // The override, when it is not blank, replaces the host as the TLS server name.
  static Result<ServerEndpoint> parse_with_protocol(
      std::string_view default_protocol, std::string_view address,
      std::optional<std::string_view> server_name_override = std::nullopt);
  static Result<ServerEndpoint> parse(
      std::string_view address, std::optional<std::string_view> server_name_override = std::nullopt);

  // "host:port", with an IPv6 host in brackets: the text resolved to a socket address.
  std::string socket_host_port() const;
  // The address as shown to the user: protocol, host and port, then the path; never the
  // user name.
  std::string display_address() const;

  friend bool operator==(const ServerEndpoint&, const ServerEndpoint&) = default;
};

}  // namespace orvexa::endpoint
