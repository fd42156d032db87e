#pragma once
// A WHATWG URL Standard parser for absolute URLs (no base), enough for the server addresses
// we accept: special schemes (http, https and the other special ones) with domain, IPv4 and
// IPv6 hosts, and non-special schemes (quic, orvexad, anything else) with opaque hosts.
//
// The input is UTF-8; invalid sequences count as U+FFFD, as in any decoded string. A failure
// carries the text of its kind ("empty host", "invalid port number", ...).

#include "error/error.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::endpoint {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct UrlHost {
  HostKind kind = HostKind::Empty;
  // Serialised form: the ASCII domain, dotted IPv4, "[...]" IPv6, or the percent-encoded
  // opaque host; empty for an empty host.
  std::string text;
};

struct Url {
  std::string scheme;  // lower case, without ':'
  std::string username;
  std::string password;
  std::optional<UrlHost> host;
  std::optional<std::uint16_t> port;  // none when absent or equal to the scheme's default
  std::vector<std::string> path;      // segments, when the path is not opaque
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  // The path as the pathname getter shows it ("/a/b", or the opaque text).
  std::string pathname() const;
  // The whole URL, serialised.
  std::string href() const;
};

// Parses an absolute URL.
Result<Url> parse_url(std::string_view input);

// The Standard's IPv6 parser on text without brackets; none on failure.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
// Compressed lower-case form, without brackets.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

// The Standard's IPv4 parser (hexadecimal, octal and short forms); none on failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// The failure kind texts the parser produces.
namespace url_error {
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kIdnaError = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kRelativeUrlWithoutBase = "relative URL without a base";
inline constexpr std::string_view kOverflow = "URLs more than 4 GB are not supported";
}  // namespace url_error

}  // namespace orvexa::endpoint
