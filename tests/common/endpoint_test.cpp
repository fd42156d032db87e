#include "endpoint/endpoint.hpp"
#include "endpoint/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvexa::endpoint {
namespace {

// ---- the URL parser against the WHATWG URL Standard --------------------------------

struct UrlCase {
  std::string_view input;
  std::string_view href;   // expected serialisation, when the parse succeeds
  std::string_view error;  // expected failure kind, when it fails
};

void check_url_cases(std::initializer_list<UrlCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    auto url = parse_url(c.input);
    if (c.error.empty()) {
      if (!url.ok()) {
        ADD_FAILURE() << url.error().message();
        continue;
      }
      EXPECT_EQ(url->href(), c.href);
      // Serialising and parsing again gives the same URL.
      auto again = parse_url(url->href());
      if (!again.ok()) {
        ADD_FAILURE() << again.error().message();
        continue;
      }
      EXPECT_EQ(again->href(), url->href());
    } else if (url.ok()) {
      ADD_FAILURE() << "parsed as " << url->href();
    } else {
      EXPECT_EQ(url.error().message(), c.error);
    }
  }
}

TEST(UrlParser, SpecialSchemesAuthorityAndPorts) {
  check_url_cases({
      {"http://example.com", "http://example.com/", ""},
      {"HTTP://EXAMPLE.com:80/a", "http://example.com/a", ""},
      {"https://example.com:443/", "https://example.com/", ""},
      {"https://example.com:0443", "https://example.com/", ""},
      {"https://example.com:80", "https://example.com:80/", ""},
      {"https://example.com:8443", "https://example.com:8443/", ""},
      {"http://example.com:/x", "http://example.com/x", ""},
      {"ws://h:80", "ws://h/", ""},
      {"wss://h:443", "wss://h/", ""},
      {"ftp://h:21", "ftp://h/", ""},
      {"http:example.com/x", "http://example.com/x", ""},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b", ""},
      {"http:///example.com", "http://example.com/", ""},
      {"http://h?q#f", "http://h/?q#f", ""},
      {"http://example.com:65535", "http://example.com:65535/", ""},
      {"http://example.com:65536", "", "invalid port number"},
      {"http://example.com:99999999999999999999", "", "invalid port number"},
      {"http://example.com:8a", "", "invalid port number"},
      {"http://example.com:-1", "", "invalid port number"},
      {"http://", "", "empty host"},
      {"https:", "", "empty host"},
      {"http://user@/", "", "empty host"},
      {"http://:80", "", "empty host"},
      {"http://h:80@/", "", "empty host"},
  });
}

TEST(UrlParser, NonSpecialSchemesKeepOpaqueHosts) {
  check_url_cases({
      {"quic://Host.Example:5000/Path", "quic://Host.Example:5000/Path", ""},
      {"quic://h:443", "quic://h:443", ""},
      {"orvexad://h:4433", "orvexad://h:4433", ""},
      {"quic://h", "quic://h", ""},
      {"quic://h/", "quic://h/", ""},
      {"quic://", "quic://", ""},
      {"quic:foo", "quic:foo", ""},
      {"quic:", "quic:", ""},
      {"quic:/foo", "quic:/foo", ""},
      {"quic:////x", "quic:////x", ""},
      {"quic://h?x#y", "quic://h?x#y", ""},
      {"quic://0x7f.1:4433", "quic://0x7f.1:4433", ""},
      {"quic://a%b", "quic://a%b", ""},
      {"quic://\xC3\xA4", "quic://%C3%A4", ""},
      {"quic:\xC3\xA4 x", "quic:%C3%A4 x", ""},
      {"quic://h/a\\b", "quic://h/a\\b", ""},
      {"foo://x", "foo://x", ""},
      {"quic://a<b", "", "invalid domain character"},
      {"quic://a^b", "", "invalid domain character"},
      {"quic://a]b", "", "invalid domain character"},
      {"quic://user@", "", "empty host"},
      {"quic://:5000", "", "empty host"},
      {"quic://h:x", "", "invalid port number"},
  });
}

TEST(UrlParser, SchemeAndInputCleanup) {
  check_url_cases({
      {"qu\tic://h\n/p\r", "quic://h/p", ""},
      {"\x01 quic://h \x02", "quic://h", ""},
      {"QuIc+1.-x://h", "quic+1.-x://h", ""},
      {"quic://h/\xFF", "quic://h/%EF%BF%BD", ""},
      {"", "", "relative URL without a base"},
      {"://host", "", "relative URL without a base"},
      {"1http://host", "", "relative URL without a base"},
      {"quic", "", "relative URL without a base"},
      {"\xC3\xA4://h", "", "relative URL without a base"},
  });
}

TEST(UrlParser, Ipv4HostsAreRewritten) {
  check_url_cases({
      {"http://0x7f.1/", "http://127.0.0.1/", ""},
      {"http://0X7F.0.0.1", "http://127.0.0.1/", ""},
      {"http://0300.0250.0.1", "http://192.168.0.1/", ""},
      {"https://10.1", "https://10.0.0.1/", ""},
      {"https://10.1.258", "https://10.1.1.2/", ""},
      {"http://4294967295", "http://255.255.255.255/", ""},
      {"http://1.2.3.4.", "http://1.2.3.4/", ""},
      {"http://1.2.3.0x", "http://1.2.3.0/", ""},
      {"http://%30x7f.1", "http://127.0.0.1/", ""},
      {"http://\xEF\xBC\x91.2.3.4", "http://1.2.3.4/", ""},  // fullwidth digit one
      {"http://example.1a", "http://example.1a/", ""},
      {"http://1.2.3.4.5.x", "http://1.2.3.4.5.x/", ""},
      {"http://4294967296", "", "invalid IPv4 address"},
      {"http://1.2.3.256", "", "invalid IPv4 address"},
      {"http://256.1.1.1", "", "invalid IPv4 address"},
      {"http://0x100.1", "", "invalid IPv4 address"},
      {"http://1.2.3.4.5", "", "invalid IPv4 address"},
      {"http://09.1", "", "invalid IPv4 address"},
      {"http://foo.09", "", "invalid IPv4 address"},
      {"http://1..2", "", "invalid IPv4 address"},
      {"http://2.0x1g", "http://2.0x1g/", ""},  // the last part is no number, so a domain
  });
}

TEST(UrlParser, Ipv6HostsAreParsedAndCompressed) {
  check_url_cases({
      {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/", ""},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/", ""},
      {"http://[1:0:0:0:2:0:0:0]", "http://[1::2:0:0:0]/", ""},
      {"http://[::ffff:192.168.1.1]", "http://[::ffff:c0a8:101]/", ""},
      {"http://[FE80::A:0:0:1]", "http://[fe80::a:0:0:1]/", ""},
      {"http://[1:2:3:4:5:6:7:8]", "http://[1:2:3:4:5:6:7:8]/", ""},
      {"http://[0001:2::]", "http://[1:2::]/", ""},
      {"http://[::]", "http://[::]/", ""},
      {"http://[1:0::]:8080", "http://[1::]:8080/", ""},
      {"quic://[::1]:5000", "quic://[::1]:5000", ""},
      {"http://[1::2::3]", "", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]", "", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7]", "", "invalid IPv6 address"},
      {"http://[::1", "", "invalid IPv6 address"},
      {"http://[::1]x", "", "invalid IPv6 address"},
      {"http://[]", "", "invalid IPv6 address"},
      {"http://[:1]", "", "invalid IPv6 address"},
      {"http://[1:]", "", "invalid IPv6 address"},
      {"http://[12345::]", "", "invalid IPv6 address"},
      {"http://[::1.2.3.04]", "", "invalid IPv6 address"},
      {"http://[::1.2.3]", "", "invalid IPv6 address"},
      {"http://[::1.2.3.256]", "", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]", "", "invalid IPv6 address"},
      {"http://[fe80::1%25eth0]", "", "invalid IPv6 address"},
      {"quic://[x]", "", "invalid IPv6 address"},
  });
}

TEST(UrlParser, DomainsGoThroughDomainToAscii) {
  check_url_cases({
      {"http://EXAMPLE.com", "http://example.com/", ""},
      {"http://\xC3\xA4.example", "http://xn--4ca.example/", ""},
      {"http://%C3%A4.example", "http://xn--4ca.example/", ""},
      {"http://\xC3\x89XAMPLE.com", "http://xn--xample-9ua.com/", ""},
      {"http://fa\xC3\x9F.de", "http://xn--fa-hia.de/", ""},  // non-transitional: ß stays
      {"http://\xEF\xBD\x85x.com", "http://ex.com/", ""},     // fullwidth e
      {"http://example\xE3\x80\x82" "com", "http://example.com/", ""},  // ideographic full stop
      {"http://XN--NXASMQ6B", "http://xn--nxasmq6b/", ""},
      {"http://a_b--c-.-d", "http://a_b--c-.-d/", ""},  // no hyphen or STD3 rules
      {"http://a.b.", "http://a.b./", ""},
      {"http://\xC3\xA4=.x", "http://xn--=-zfa.x/", ""},  // '=' is fine without STD3 rules
      {"http://xn--=-zfa.x", "http://xn--=-zfa.x/", ""},
      {"http://XN--A-ZFA", "http://xn--a-zfa/", ""},
      {"http://xn--a", "", "invalid international domain name"},
      {"http://xn--", "", "invalid international domain name"},
      {"http://xn--ascii-", "", "invalid international domain name"},  // decodes to ASCII
      {"http://xn--xample-voa", "", "invalid international domain name"},  // decodes to "Éxample"
      {"http://\xEF\xBD\x98\xEF\xBD\x8E\xEF\xBC\x8D\xEF\xBC\x8D\xEF\xBD\x81", "",
       "invalid international domain name"},  // fullwidth "xn--a"
      {"http://%C2%AD", "", "invalid international domain name"},  // maps to nothing
      {"http://%FF", "", "invalid international domain name"},
      {"http://a\xE2\x80\x8D" "b", "", "invalid international domain name"},  // lone ZWJ
      {"http://a<b/", "", "invalid domain character"},
      {"http://a%25b", "", "invalid domain character"},
      {"http://a%00b", "", "invalid domain character"},
      {"http://a%7Cb", "", "invalid domain character"},
      {"http://\xC3\xA4%25", "", "invalid domain character"},
      {"http://\xC3\xA4%00", "", "invalid domain character"},
  });
}

TEST(UrlParser, DomainsHaveNoLengthLimits) {
  // Labels over 63 and names over 255 bytes are fine without DNS length checks.
  std::string ascii = std::string(70, 'a') + "." + std::string(300, 'b');
  std::string mixed = std::string(40, 'c') + ".\xC3\xA4." + std::string(250, 'd');
  auto a = parse_url("http://" + ascii);
  ASSERT_TRUE(a.ok()) << a.error().message();
  EXPECT_EQ(a->host->text, ascii);
  auto m = parse_url("http://" + mixed);
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_EQ(m->host->text, std::string(40, 'c') + ".xn--4ca." + std::string(250, 'd'));
}

TEST(UrlParser, UserInfoIsPercentEncoded) {
  check_url_cases({
      {"http://us er:p@ss@h/", "http://us%20er:p%40ss@h/", ""},
      {"quic://a;b=c@h", "quic://a%3Bb%3Dc@h", ""},
      {"quic://a[b]^|\\@h", "quic://a%5Bb%5D%5E%7C%5C@h", ""},
      {"quic://%41\xC3\xA4@h", "quic://%41%C3%A4@h", ""},
      {"quic://a:b:c@h", "quic://a:b%3Ac@h", ""},
      {"http://@h/", "http://h/", ""},
      {"http://a:@h/", "http://a@h/", ""},
      {"http://:p@h/", "http://:p@h/", ""},
      {"http://a@b@h/", "http://a%40b@h/", ""},
  });
}

TEST(UrlParser, PathsArePercentEncodedAndDotSegmentsResolved) {
  check_url_cases({
      {"http://h/a b", "http://h/a%20b", ""},
      {"http://h/\xC3\xA4/{x}^`|\"<>", "http://h/%C3%A4/%7Bx%7D%5E%60|%22%3C%3E", ""},
      {"http://h/%zz%41", "http://h/%zz%41", ""},
      {"http://h/a/./b/../c", "http://h/a/c", ""},
      {"http://h/a/%2e%2E/b", "http://h/b", ""},
      {"http://h/a/.%2e/b", "http://h/b", ""},
      {"http://h/a/%2E./b", "http://h/b", ""},
      {"http://h/a/%2e/b", "http://h/a/b", ""},
      {"http://h/a/..", "http://h/", ""},
      {"http://h/a/.", "http://h/a/", ""},
      {"http://h/../../x", "http://h/x", ""},
      {"http://h/a/..?q", "http://h/?q", ""},
      {"http://h/a\\..\\b", "http://h/b", ""},
      {"http://h/...", "http://h/...", ""},
      {"quic://h/a/../b", "quic://h/b", ""},
      {"quic://h/a/./", "quic://h/a/", ""},
      {"quic:/a/..//b", "quic:/.//b", ""},
      {"http://h/?a'b c", "http://h/?a%27b%20c", ""},
      {"quic://h?a'b", "quic://h?a'b", ""},
      {"http://h/#a b`", "http://h/#a%20b%60", ""},
  });
}

TEST(UrlParser, FileUrlsParse) {
  check_url_cases({
      {"file:///etc/hosts", "file:///etc/hosts", ""},
      {"file://localhost/x", "file:///x", ""},
      {"file://Server/x", "file://server/x", ""},
      {"file://C|/x", "file:///C:/x", ""},
      {"file:x", "file:///x", ""},
      {"file://[", "", "invalid IPv6 address"},
  });
}

TEST(UrlParser, ComponentsSeenBySignIn) {
  auto url = parse_url("https://al%20ice:pw@[::1]:8443/a/./b?q#f");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "al%20ice");
  EXPECT_EQ(url->password, "pw");
  ASSERT_TRUE(url->host);
  EXPECT_EQ(url->host->kind, HostKind::Ipv6);
  EXPECT_EQ(url->host->text, "[::1]");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");

  auto v4 = parse_url("http://0x7f.1");
  ASSERT_TRUE(v4.ok());
  EXPECT_EQ(v4->host->kind, HostKind::Ipv4);
  EXPECT_EQ(v4->port, std::nullopt);
  EXPECT_EQ(v4->pathname(), "/");

  auto opaque = parse_url("quic:foo");
  ASSERT_TRUE(opaque.ok());
  EXPECT_FALSE(opaque->host);
  EXPECT_EQ(opaque->pathname(), "foo");
}

// ---- ServerEndpoint ----------------------------------------------------------------

struct EndpointCase {
  std::string_view protocol;
  std::string_view address;
  std::optional<std::string_view> server_name;
  // Expected on success:
  std::string_view display;
  std::string_view host;
  std::string_view sni;
  std::uint16_t port;
  std::optional<std::string_view> path;
  std::optional<std::string_view> username;
};

TEST(ServerEndpoint, ParsesTypedAddresses) {
  using std::nullopt;
  const EndpointCase cases[] = {
      {"quic://", "  server ", nullopt, "quic://server:4433", "server", "server", 4433, nullopt, nullopt},
      {"quic://", "10.0.0.5", nullopt, "quic://10.0.0.5:4433", "10.0.0.5", "10.0.0.5", 4433, nullopt, nullopt},
      {"quic://", "10.0.0.5:7000", nullopt, "quic://10.0.0.5:7000", "10.0.0.5", "10.0.0.5", 7000, nullopt, nullopt},
      {"quic://", "fe80::1", nullopt, "quic://[fe80::1]:4433", "fe80::1", "fe80::1", 4433, nullopt, nullopt},
      {"quic://", "[fe80::1]", nullopt, "quic://[fe80::1]:4433", "fe80::1", "fe80::1", 4433, nullopt, nullopt},
      {"quic://", "[FE80:0::1]:5000", nullopt, "quic://[fe80::1]:5000", "fe80::1", "fe80::1", 5000, nullopt, nullopt},
      {"quic://", "::ffff:1.2.3.4", nullopt, "quic://[::ffff:102:304]:4433", "::ffff:102:304", "::ffff:102:304", 4433, nullopt, nullopt},
      {"quic://", "orvexad://alice@files:5000/srv/data", nullopt, "orvexad://files:5000/srv/data", "files", "files", 5000, "/srv/data", "alice"},
      {"quic://", "quic://alice:secret@h", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, "alice"},
      {"quic://", "https://h:443", nullopt, "https://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"quic://", "https://h:8443", nullopt, "https://h:8443", "h", "h", 8443, nullopt, nullopt},
      {"quic://", "http://h:80", nullopt, "http://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"quic://", "HTTPS://Files.Example", nullopt, "https://files.example:4433", "files.example", "files.example", 4433, nullopt, nullopt},
      {"QUIC://", "h", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"", "h", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, nullopt},
      {" orvexad://:// ", "h", nullopt, "orvexad://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"https", "h", nullopt, "https://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"https", "0x7f.1", nullopt, "https://127.0.0.1:4433", "127.0.0.1", "127.0.0.1", 4433, nullopt, nullopt},
      {"https", "\xC3\xA4.example:9000/x", nullopt, "https://xn--4ca.example:9000/x", "xn--4ca.example", "xn--4ca.example", 9000, "/x", nullopt},
      {"quic://", "Files.Example", nullopt, "quic://Files.Example:4433", "Files.Example", "Files.Example", 4433, nullopt, nullopt},
      {"quic://", "01.2.3.4", nullopt, "quic://01.2.3.4:4433", "01.2.3.4", "01.2.3.4", 4433, nullopt, nullopt},
      {"quic://", "h/", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"quic://", "h:5000/start/../dir%20x", nullopt, "quic://h:5000/dir%20x", "h", "h", 5000, "/dir%20x", nullopt},
      {"quic://", "a^b@h", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, "a%5Eb"},
      {"quic://", "@h", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"quic://", "h", "   ", "quic://h:4433", "h", "h", 4433, nullopt, nullopt},
      {"quic://", "h", "  tls.example ", "quic://h:4433", "h", "tls.example", 4433, nullopt, nullopt},
      {"quic://", "\xE3\x80\x80h\xC2\xA0", nullopt, "quic://h:4433", "h", "h", 4433, nullopt, nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.protocol) + " | " + std::string(c.address));
    auto ep = ServerEndpoint::parse_with_protocol(c.protocol, c.address, c.server_name);
    if (!ep.ok()) {
      ADD_FAILURE() << ep.error().message();
      continue;
    }
    EXPECT_EQ(ep->display_address(), c.display);
    EXPECT_EQ(ep->host, c.host);
    EXPECT_EQ(ep->server_name, c.sni);
    EXPECT_EQ(ep->port, c.port);
    EXPECT_EQ(ep->path, c.path ? std::optional<remote_path::RemotePath>(*c.path) : std::nullopt);
    EXPECT_EQ(ep->username, c.username ? std::optional<std::string>(*c.username) : std::nullopt);
  }
}

TEST(ServerEndpoint, SocketTextBracketsIpv6Hosts) {
  auto v4 = ServerEndpoint::parse("10.0.0.5");
  ASSERT_TRUE(v4.ok());
  EXPECT_EQ(v4->socket_host_port(), "10.0.0.5:4433");
  EXPECT_EQ(v4->protocol, "quic://");
  auto v6 = ServerEndpoint::parse("[::1]:7000");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->socket_host_port(), "[::1]:7000");
}

TEST(ServerEndpoint, RefusesBadAddressesWithTheirMessages) {
  struct Case {
    std::string_view protocol, address, message;
  };
  const Case cases[] = {
      {"quic://", "", "Server IP address or URL cannot be empty"},
      {"quic://", "   ", "Server IP address or URL cannot be empty"},
      {"quic://", "\t\n\xE2\x80\x83", "Server IP address or URL cannot be empty"},
      {"quic://", "a b", "Server IP address or URL must not contain whitespace"},
      {"quic://", "a\tb", "Server IP address or URL must not contain whitespace"},
      {"quic://", "a\xC2\xA0" "b", "Server IP address or URL must not contain whitespace"},
      {"quic://", "a\xE2\x80\xA8" "b", "Server IP address or URL must not contain whitespace"},
      {"quic://", "ftp://h", "Unsupported protocol 'ftp://'. Supported protocols: quic://, orvexad://, https://."},
      {"ftp", "h", "Unsupported protocol 'ftp://'. Supported protocols: quic://, orvexad://, https://."},
      {"quic://", "foo:bar://x", "Unsupported protocol 'foo://'. Supported protocols: quic://, orvexad://, https://."},
      {"quic://", "file:///x", "Unsupported protocol 'file://'. Supported protocols: quic://, orvexad://, https://."},
      {"quic://", "https://", "Invalid server IP or URL 'https://': empty host"},
      {"quic://", "quic://alice@", "Invalid server IP or URL 'quic://alice@': empty host"},
      {"quic://", "h:99999", "Invalid server IP or URL 'h:99999': invalid port number"},
      {"quic://", "h:port", "Invalid server IP or URL 'h:port': invalid port number"},
      {"quic://", "fe80::1%eth0", "Invalid server IP or URL 'fe80::1%eth0': invalid port number"},
      {"quic://", "[fe80::1", "Invalid server IP or URL '[fe80::1': invalid IPv6 address"},
      {"https", "1.2.3.999", "Invalid server IP or URL '1.2.3.999': invalid IPv4 address"},
      {"https", "xn--a", "Invalid server IP or URL 'xn--a': invalid international domain name"},
      {"quic://", "h<x", "Invalid server IP or URL 'h<x': invalid domain character"},
      {"quic://", "://h", "Invalid server IP or URL '://h': relative URL without a base"},
      {"qu ic", "h", "Invalid server IP or URL 'h': relative URL without a base"},
      {"quic://", "quic:h://x", "Missing host/IP in 'quic:h://x'"},
      {"quic://", "orvexad:/srv://x", "Missing host/IP in 'orvexad:/srv://x'"},
      {"quic://", "quic://", "Empty host/IP in 'quic://'"},
      {"quic://", " quic:///srv ", "Empty host/IP in 'quic:///srv'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address));
    auto ep = ServerEndpoint::parse_with_protocol(c.protocol, c.address);
    if (ep.ok()) {
      ADD_FAILURE() << "parsed as " << ep->display_address();
      continue;
    }
    EXPECT_EQ(fmt::format("{:#}", ep.error()), c.message);  // one message, no cause chain
  }
}

}  // namespace
}  // namespace orvexa::endpoint
