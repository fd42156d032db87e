// Turning pasted clipboard text (paths, or file URLs as file managers put them) into paths.

#include "local_fs/local_fs.hpp"
#include "text/path_text.hpp"
#include "text/utf8.hpp"

namespace orvexa::local_fs {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" becomes "A"; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::optional<path> pasted_path(std::string_view line) {
  line = text::trim_white_space(line);
  if (line.empty() || line == "cut" || line == "copy" || line.starts_with('#')) return std::nullopt;
  std::string named;
  constexpr std::string_view kFileUrl = "file://";
  if (line.starts_with(kFileUrl)) {
    named = text::to_lossy(percent_decode(line.substr(kFileUrl.size())));
    // "file:///C:/x" names "C:/x".
    if (named.size() >= 3 && named[0] == '/' && named[2] == ':') named.erase(0, 1);
  } else {
    named = std::string(line);
  }
  path p = text::utf8_to_path(named);
  std::error_code ec;
  if (!p.is_absolute()) return std::nullopt;
  (void)std::filesystem::status(p, ec);  // follows links: a dangling link names nothing
  if (ec) return std::nullopt;
  return p;
}

}  // namespace

std::vector<path> parse_pasted_local_paths(std::string_view text) {
  std::vector<path> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto p = pasted_path(line)) out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace orvexa::local_fs
