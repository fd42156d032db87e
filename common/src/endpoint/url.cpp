/*
 * Parses an absolute URL with the state machine of the WHATWG URL Standard, without support for a
 * base URL. parse_url cleans the input and gives it to a Parser, whose run() passes one byte at a
 * time to step(). The states collect text in buffer_ and, at a delimiter, store it in url_ and
 * choose the next state. Host text goes through parse_host, which tells IPv6, IPv4, domain and
 * opaque hosts apart. Url::href() and pathname() join the stored parts again without further
 * encoding.
 */
#include "endpoint/url.hpp"

#include "endpoint/idna.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace orvexa::endpoint {
namespace {

// ---- code point classes -------------------------------------------------------------

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a digit that is_hex accepts. Setting bit 0x20 lower-cases a letter, so 'B' (0x42)
// becomes 'b' (0x62) and gives 1 + 10 = 11.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}
// '%' is refused here but not in an opaque host: a domain has been percent-decoded before this
// check, while an opaque host keeps its escapes as written.
bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- percent-encoding ----------------------------------------------------------------

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The sets build on each other: Userinfo includes Path, and Path and SpecialQuery include Query.
// Fragment stands apart, with '`' but without '#'. Control characters, 0x7F and non-ASCII bytes
// are encoded in every set.
bool in_set(unsigned char c, EncodeSet set) {
  if (c <= 0x1F || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// Byte-wise on valid UTF-8, which is the same as encoding each code point's UTF-8 bytes.
void percent_encode(std::string& out, char c, EncodeSet set) {
  // '%' is in none of the sets, so an escape already in the input stays as it is: "%20" does not
  // turn into "%2520".
  auto b = static_cast<unsigned char>(c);
  if (in_set(b, set)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  } else {
    out += c;
  }
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands. The output is not scanned
    // again, so "%2541" gives "%41" and not "A".
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// ---- hosts ---------------------------------------------------------------------------

Error fail(std::string_view kind) { return Error(std::string(kind)); }

// One part of an IPv4 address: decimal, 0x-hexadecimal or 0-octal. Values above 2^32 are
// clamped, which is enough to fail every range check.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // The size tests keep a lone "0" decimal. "010" is octal and gives 8, "08" is refused, and "0x"
  // with nothing after it counts as 0.
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // The clamp applies after each digit, so value * 16 + 15 stays far below 2^64 however long the
  // part is.
  constexpr std::uint64_t kClamp = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c)) {
      d = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      d = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      d = c - '0';
    } else {
      return std::nullopt;
    }
    value = std::min(value * radix + d, kClamp);
  }
  return value;
}

// Returns at least one part, even for empty input, so callers may use back() at once. Empty parts
// are kept: "a..b" gives "a", "" and "b". The parts are views into s and must not outlive its
// text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a domain has to be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// still counts.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  auto last = parts.back();
  // This test is needed besides the number parser because "09" is not valid octal. A host such as
  // "example.09" must still count as numeric, so that parse_host refuses it instead of accepting
  // it as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<UrlHost> parse_opaque_host(std::string_view input) {
  for (unsigned char c : input)
    if (is_forbidden_host(c)) return fail(url_error::kInvalidDomainCharacter);
  std::string out;
  for (char c : input) percent_encode(out, c, EncodeSet::C0Control);
  // Braced initialisers are evaluated left to right, so out is tested before it is moved from.
  return UrlHost{out.empty() ? HostKind::Empty : HostKind::Opaque, std::move(out)};
}

Result<UrlHost> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return fail(url_error::kInvalidIpv6);
    // Both brackets are present here, so size() is at least 2 and the subtraction cannot wrap. The
    // address is written out again in its short form: "[0:0::1]" is stored as "[::1]".
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail(url_error::kInvalidIpv6);
    return UrlHost{HostKind::Ipv6, "[" + serialize_ipv6(*address) + "]"};
  }
  if (!special) return parse_opaque_host(input);

  // Percent-decoded bytes may be any bytes; decoding them as UTF-8 turns the invalid
  // ones into U+FFFD, which domain to ASCII then refuses.
  std::string domain = text::to_lossy(percent_decode(input));
  auto ascii = detail::uts46_to_ascii(domain);
  if (!ascii || ascii->empty()) return fail(url_error::kIdnaError);
  // The check has to follow decoding and mapping, as either can bring in a delimiter: "a%2Fb" has
  // become "a/b" by now and is refused.
  for (unsigned char c : *ascii)
    if (is_forbidden_domain(c)) return fail(url_error::kInvalidDomainCharacter);
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return fail(url_error::kInvalidIpv4);
    return UrlHost{HostKind::Ipv4, serialize_ipv4(*v4)};
  }
  return UrlHost{HostKind::Domain, std::move(*ascii)};
}

// ---- schemes -------------------------------------------------------------------------

std::optional<std::uint16_t> special_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  // "file" is special but has no default port, so the port lookup alone would miss it.
  return scheme == "file" || special_default_port(scheme).has_value();
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && lower(s[2]) == 'e');
}

bool is_double_dot(std::string_view s) {
  // "..", ".%2e", "%2e." or "%2e%2e", case-insensitively.
  if (s == "..") return true;
  if (s.size() == 4)
    return (s[0] == '.' && is_single_dot(s.substr(1))) ||
           (is_single_dot(s.substr(0, 3)) && s[3] == '.');
  return s.size() == 6 && is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
}

// ---- the state machine ---------------------------------------------------------------

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Handles one input and is used once, because run() moves the result out of url_.
class Parser {
 public:
  explicit Parser(std::string input) : in_(std::move(input)) {}

  Result<Url> run() {
    // A state may step the pointer back, even from the end of the input, to have a code
    // point handled again by the next state; the run ends when a step leaves it at the end.
    const auto end = static_cast<std::ptrdiff_t>(in_.size());
    // ptr_ goes up by one after each step, so a state that does --ptr_ has the same byte handled
    // again by the next state. At the end c is '\0', which a NUL byte in the input gives as well,
    // so the states test eof rather than c.
    for (ptr_ = 0;; ++ptr_) {
      bool eof = ptr_ >= end;
      char c = eof ? '\0' : in_[static_cast<std::size_t>(ptr_)];
      if (auto failure = step(c, eof)) return std::move(*failure);
      if (ptr_ >= end) break;
    }
    return std::move(url_);
  }

 private:
  bool special() const { return special_; }
  bool remaining_starts_with(char c) const {
    auto next = static_cast<std::size_t>(ptr_ + 1);
    return next < in_.size() && in_[next] == c;
  }
  bool is_slash(char c, bool eof) const { return !eof && (c == '/' || (special() && c == '\\')); }

  // Removes the last segment for "..". On an empty path it does nothing, so ".." cannot climb
  // above the root. In a file URL a lone drive such as "C:" stays; Path has already changed "C|"
  // to "C:", so only ':' is tested.
  void shorten_path() {
    auto& path = url_.path;
    if (url_.scheme == "file" && path.size() == 1 && path[0].size() == 2 && is_alpha(path[0][0]) &&
        path[0][1] == ':')
      return;
    if (!path.empty()) path.pop_back();
  }

  // One step of the machine; a value means the parse failed.
  std::optional<Error> step(char c, bool eof) {
    switch (state_) {
      case State::SchemeStart:
        if (!eof && is_alpha(c)) {
          buffer_ += lower(c);
          state_ = State::Scheme;
          return {};
        }
        return fail(url_error::kRelativeUrlWithoutBase);

      case State::Scheme:
        if (!eof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer_ += lower(c);
          return {};
        }
        if (!eof && c == ':') {
          url_.scheme = std::move(buffer_);
          // A moved-from string has unspecified content, and the next states append to buffer_, so
          // it must be cleared.
          buffer_.clear();
          special_ = is_special_scheme(url_.scheme);
          if (url_.scheme == "file") {
            state_ = State::File;
          } else if (special_) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++ptr_;
          } else {
            url_.opaque_path.emplace();
            state_ = State::OpaquePath;
          }
          return {};
        }
        // Not a scheme after all, and without a base nothing else can follow.
        return fail(url_error::kRelativeUrlWithoutBase);

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (!eof && c == '/' && remaining_starts_with('/')) {
          ++ptr_;
        } else {
          --ptr_;
        }
        return {};

      case State::SpecialAuthorityIgnoreSlashes:
        if (eof || (c != '/' && c != '\\')) {
          state_ = State::Authority;
          --ptr_;
        }
        return {};

      case State::PathOrAuthority:
        if (!eof && c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --ptr_;
        }
        return {};

      case State::Authority:
        if (!eof && c == '@') {
          // An '@' seen earlier was part of the user info and is put back in encoded form: "a@b@h"
          // gives the user name "a%40b". The flags are members so that only the first ':'
          // separates name and password, even when the user info arrives in several pieces.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode(password_token_seen_ ? url_.password : url_.username, b,
                           EncodeSet::Userinfo);
          }
          buffer_.clear();
          return {};
        }
        if (eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen_ && buffer_.empty()) return fail(url_error::kEmptyHost);
          ptr_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
          return {};
        }
        buffer_ += c;
        return {};

      case State::Host:
        // Colons inside brackets belong to an IPv6 address and do not start a port.
        if (!eof && c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return fail(url_error::kEmptyHost);
          auto host = parse_host(buffer_, special());
          if (!host) return std::move(host).error();
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
          return {};
        }
        if (eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // PathStart has to see the delimiter itself, or the end of the input, to choose between
          // path, query and fragment.
          --ptr_;
          if (special() && buffer_.empty()) return fail(url_error::kEmptyHost);
          auto host = parse_host(buffer_, special());
          if (!host) return std::move(host).error();
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
          return {};
        }
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += c;
        return {};

      case State::Port:
        if (!eof && is_digit(c)) {
          // Leading zeros are allowed; cap the value so long inputs cannot overflow.
          port_value_ = std::min<std::uint32_t>(port_value_ * 10 + static_cast<std::uint32_t>(c - '0'), 1u << 20);
          buffer_ += c;
          return {};
        }
        if (eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // buffer_ only tells whether there were digits: "h:" leaves the port unset, while "h:0"
          // sets it to 0.
          if (!buffer_.empty()) {
            if (port_value_ > 65535) return fail(url_error::kInvalidPort);
            auto port = static_cast<std::uint16_t>(port_value_);
            if (special_default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = port;
            }
            buffer_.clear();
          }
          state_ = State::PathStart;
          --ptr_;
          return {};
        }
        return fail(url_error::kInvalidPort);

      case State::File:
        url_.host = UrlHost{HostKind::Empty, ""};
        if (!eof && (c == '/' || c == '\\')) {
          state_ = State::FileSlash;
        } else {
          state_ = State::Path;
          --ptr_;
        }
        return {};

      case State::FileSlash:
        if (!eof && (c == '/' || c == '\\')) {
          state_ = State::FileHost;
        } else {
          state_ = State::Path;
          --ptr_;
        }
        return {};

      case State::FileHost:
        if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --ptr_;
          if (is_windows_drive_letter(buffer_)) {
            state_ = State::Path;  // the "host" was the first path segment
            return {};
          }
          if (!buffer_.empty()) {
            auto host = parse_host(buffer_, true);
            if (!host) return std::move(host).error();
            // Compared after parse_host, which lower-cases a domain, so "LOCALHOST" matches too.
            if (host->text == "localhost") *host = UrlHost{};
            url_.host = std::move(*host);
          }
          buffer_.clear();
          state_ = State::PathStart;
          return {};
        }
        buffer_ += c;
        return {};

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (eof || (c != '/' && c != '\\')) --ptr_;
        } else if (!eof && c == '?') {
          url_.query.emplace();
          state_ = State::Query;
        } else if (!eof && c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (!eof) {
          state_ = State::Path;
          if (c != '/') --ptr_;
        }
        return {};

      case State::Path:
        if (eof || is_slash(c, eof) || c == '?' || c == '#') {
          bool slash = is_slash(c, eof);
          // A dot segment at the end of the path leaves an empty segment behind, which keeps the
          // trailing slash: "/a/b/.." becomes "/a/", whereas "/a/b/../c" becomes "/a/c".
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) url_.path.emplace_back();
          } else {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            url_.path.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (!eof && c == '?') {
            url_.query.emplace();
            state_ = State::Query;
          } else if (!eof && c == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
          }
          return {};
        }
        percent_encode(buffer_, c, EncodeSet::Path);
        return {};

      case State::OpaquePath:
        if (!eof && c == '?') {
          url_.query.emplace();
          state_ = State::Query;
        } else if (!eof && c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (!eof) {
          percent_encode(*url_.opaque_path, c, EncodeSet::C0Control);
        }
        return {};

      case State::Query:
        if (!eof && c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (!eof) {
          percent_encode(*url_.query, c, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        return {};

      case State::Fragment:
        if (!eof) percent_encode(*url_.fragment, c, EncodeSet::Fragment);
        return {};
    }
    return {};
  }

  std::string in_;
  std::ptrdiff_t ptr_ = 0;
  State state_ = State::SchemeStart;
  // Text of the URL part being read. It is emptied once that part is finished, except when
  // FileHost hands a drive letter on to Path.
  std::string buffer_;
  bool special_ = false;
  bool at_sign_seen_ = false;
  bool password_token_seen_ = false;
  bool inside_brackets_ = false;
  std::uint32_t port_value_ = 0;
  Url url_;
};

}  // namespace


bool Url::is_special() const { return is_special_scheme(scheme); }

// A path without segments gives "", and one empty segment gives "/". An opaque path is returned
// without a slash in front.
std::string Url::pathname() const {
  if (opaque_path) return *opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += host->text;
    if (port) out += fmt::format(":{}", *port);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    out += "/.";  // keeps "//" at the start of the path from reading as an authority
  }
  out += pathname();
  // Presence is tested, not emptiness, so a bare "?" or "#" at the end of a URL is kept.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) return fail(url_error::kOverflow);
  std::string valid = text::to_lossy(input);
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  auto first = std::find_if_not(valid.begin(), valid.end(), is_c0_or_space);
  auto last = std::find_if_not(valid.rbegin(), valid.rend(), is_c0_or_space).base();
  std::string cleaned;
  // For blank input first is the end and last the beginning, so nothing is copied and the parser
  // reports a missing scheme for the empty string.
  if (first < last) {
    cleaned.reserve(static_cast<std::size_t>(last - first));
    std::copy_if(first, last, std::back_inserter(cleaned),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  }
  return Parser(std::move(cleaned)).run();
}

// Expects the address without brackets and refuses a zone suffix such as "%eth0". compress holds
// the index of the first piece after "::", and a second "::" is refused.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reading past the end gives '\0', which matches no digit, colon or dot, so looking ahead needs
  // no bounds test.
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  auto eof = [&] { return p >= in.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!eof()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !eof() && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (!eof() && at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits before the dot were read as hexadecimal, so they are read again as decimal.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (eof() || !is_digit(at(p))) return std::nullopt;
        std::optional<unsigned> v4_piece;
        while (!eof() && is_digit(at(p))) {
          unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!v4_piece) {
            // A first digit of 0 must stand alone: "0" is accepted and "01" is refused.
            v4_piece = number;
          } else if (*v4_piece == 0) {
            return std::nullopt;
          } else {
            v4_piece = *v4_piece * 10 + number;
          }
          if (*v4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", is refused. In "1::" a second colon remains, and
      // the next round of the loop takes it as the compression.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, leaving zeros in the gap. For "fe80::1", compress is
    // 2 and piece is 3, so one swap moves the 1 from index 2 to index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // After an earlier piece one colon is already written, so a second completes the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  // One trailing dot is allowed. Any other empty part, or an empty input, fails in
  // parse_ipv4_number, so numbers has at least one entry below.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t a) {
  return fmt::format("{}.{}.{}.{}", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

}  // namespace orvexa::endpoint
