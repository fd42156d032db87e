/*
 * Turns the address a user typed into a ServerEndpoint, or an Error whose message says what was
 * wrong with it. The text is made valid UTF-8 and trimmed, completed to a full URL when it has no
 * "://", and then parsed by parse_url, so each form of address goes through one parser. The scheme
 * and host that come back are checked before the fields are filled in. socket_host_port and
 * display_address go the other way and build text from those fields.
 */
#include "endpoint/endpoint.hpp"

#include "endpoint/url.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace orvexa::endpoint {
namespace {

// `s` is valid UTF-8: the parser replaces invalid sequences first.
bool contains_white_space(std::string_view s) {
  // The loop has no increment of its own: decode_at moves i past the code point it reads.
  for (std::size_t i = 0; i < s.size();)
    if (text::is_white_space(text::decode_at(s, i))) return true;
  return false;
}

// Four decimal parts of at most 255 without leading zeros: the plain "a.b.c.d" form.
bool is_dotted_quad(std::string_view s) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    // At most three digits are read per part, so value stays below 1000. In "1234" the fourth
    // digit then stands where a dot is expected, and the text is refused.
    unsigned value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) value = value * 10 + (s[i++] - '0');
    std::size_t len = i - start;
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
    ++parts;
    if (i == s.size()) return parts == 4;
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
}

std::string protocol_word(std::string_view default_protocol) {
  std::string_view word = text::trim_white_space(default_protocol);
  while (word.ends_with("://")) word.remove_suffix(3);
  std::string out(word);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out.empty() ? "quic" : out;
}

constexpr std::array<std::string_view, 4> kSchemes = {"quic", "http", "https", "orvexad"};

}  // namespace

Result<ServerEndpoint> ServerEndpoint::parse_with_protocol(
    std::string_view default_protocol, std::string_view address,
    std::optional<std::string_view> server_name_override) {
  // Lossy decoding first, so that every later step sees valid UTF-8.
  std::string input = text::to_lossy(address);
  std::string_view trimmed = text::trim_white_space(input);
  if (trimmed.empty()) return Error("Server IP address or URL cannot be empty");
  if (contains_white_space(trimmed))
    return Error("Server IP address or URL must not contain whitespace");

  std::string word = protocol_word(text::to_lossy(default_protocol));
  std::string url_text;
  if (trimmed.find("://") != std::string_view::npos) {
    url_text = trimmed;
  } else if (is_dotted_quad(trimmed)) {
    url_text = fmt::format("{}://{}:{}", word, trimmed, DEFAULT_PORT);
  } else if (parse_ipv6(trimmed)) {
    url_text = fmt::format("{}://[{}]:{}", word, trimmed, DEFAULT_PORT);
  } else {
    url_text = fmt::format("{}://{}", word, trimmed);
  }

  auto url = parse_url(url_text);
  if (!url) return Error(fmt::format("Invalid server IP or URL '{}': {}", trimmed, url.error().message()));

  const std::string& scheme = url->scheme;
  if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end())
    return Error(fmt::format(
        "Unsupported protocol '{}://'. Supported protocols: quic://, orvexad://, https://.", scheme));

  if (!url->host) return Error(fmt::format("Missing host/IP in '{}'", trimmed));
  std::string_view host = url->host->text;
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  if (host.empty()) return Error(fmt::format("Empty host/IP in '{}'", trimmed));

  ServerEndpoint ep;
  ep.protocol = scheme + "://";
  ep.host = host;
  ep.port = url->port.value_or(DEFAULT_PORT);
  std::string name_override = server_name_override ? text::to_lossy(*server_name_override) : "";
  std::string_view name = text::trim_white_space(name_override);
  ep.server_name = name.empty() ? ep.host : std::string(name);
  if (std::string path = url->pathname(); !path.empty() && path != "/") ep.path.emplace(std::move(path));
  // A password in the address is parsed but not carried over.
  if (!url->username.empty()) ep.username = url->username;
  return ep;
}

Result<ServerEndpoint> ServerEndpoint::parse(std::string_view address,
                                             std::optional<std::string_view> server_name_override) {
  return parse_with_protocol("quic://", address, server_name_override);
}

std::string ServerEndpoint::socket_host_port() const {
  // In a parsed endpoint only an IPv6 host contains a colon, since parse_host refuses one in
  // names.
  if (host.find(':') != std::string::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

std::string ServerEndpoint::display_address() const {
  std::string out = protocol + socket_host_port();
  if (path) out += path->str();
  return out;
}

}  // namespace orvexa::endpoint
