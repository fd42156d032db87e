// Server addresses and URLs from arbitrary bytes: no crash, no sanitizer report, and the
// results keep their promises (a serialised URL parses back to itself; an endpoint's
// displayed address parses back to the same place).
//
// Input: a protocol line, a server-name line, then the address (the rest, any bytes). The
// whole input is also parsed as a URL on its own.

#include "endpoint/endpoint.hpp"
#include "endpoint/url.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using orvexa::endpoint::parse_url;
using orvexa::endpoint::ServerEndpoint;

[[noreturn]] void broken(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

void check_url(std::string_view input) {
  auto url = parse_url(input);
  if (!url) return;
  std::string href = url->href();
  for (char c : href)
    if (c < 0x20 || c > 0x7E) broken("serialised URL is not printable ASCII", input, href);
  auto again = parse_url(href);
  if (!again) broken("serialised URL does not parse", href, again.error().message());
  if (again->href() != href) broken("serialised URL parses differently", href, again->href());
}

std::string_view take_line(std::string_view& rest) {
  auto nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  return line;
}

void check_endpoint(std::string_view input) {
  std::string_view rest = input;
  std::string_view protocol = take_line(rest);
  std::string_view name = take_line(rest);
  auto ep = ServerEndpoint::parse_with_protocol(protocol, rest,
                                                name.empty() ? std::nullopt : std::optional(name));
  if (!ep) {
    if (ep.error().chain().size() != 1) broken("endpoint error has a cause chain", rest, "");
    return;
  }
  if (ep->host.empty() || ep->host.front() == '[' || ep->host.back() == ']')
    broken("bad host", rest, ep->host);
  if (ep->server_name.empty()) broken("empty server name", rest, "");
  if (ep->path && (ep->path->empty() || ep->path->str() == "/")) broken("empty path kept", rest, "");
  if (ep->username && ep->username->empty()) broken("empty user name kept", rest, "");

  std::string display = ep->display_address();
  if (!display.starts_with(ep->protocol)) broken("display lacks the protocol", rest, display);
  auto again = ServerEndpoint::parse(display);
  if (!again) broken("displayed address does not parse", display, again.error().message());
  if (again->protocol != ep->protocol || again->host != ep->host || again->port != ep->port ||
      again->path != ep->path)
    broken("displayed address parses differently", display, again->display_address());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_url(input);
  check_endpoint(input);
  return 0;
}
