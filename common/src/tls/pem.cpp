/*
 * Splits PEM text into labelled, decoded sections and picks certificates or a private key out of
 * them by label. The loaders go through read_pem_file, which reads the file, calls parse_pem and
 * adds the path to any error. Only the armour and the base64 are checked here; whether the bytes
 * form a real certificate or key is left to whoever imports them.
 */
#include "tls/pem.hpp"

#include "text/path_text.hpp"
#include "tls/file_io.hpp"

#include <optional>

namespace orvexa::tls {
namespace {

constexpr std::string_view BEGIN = "-----BEGIN ";
constexpr std::string_view END = "-----END ";
constexpr std::string_view DASHES = "-----";

// Lets indented lines and Windows line ends still match the armour markers.
std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The label of a "-----<prefix>label-----" line.
std::optional<std::string_view> armour_label(std::string_view line, std::string_view prefix) {
  // The size test keeps the subtraction below from wrapping. "-----BEGIN -----" has exactly 11 + 5
  // characters and gives an empty label.
  if (!line.starts_with(prefix) || !line.ends_with(DASHES) || line.size() < prefix.size() + DASHES.size())
    return std::nullopt;
  return line.substr(prefix.size(), line.size() - prefix.size() - DASHES.size());
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with optional padding; white space between characters is allowed.
std::optional<Der> decode_base64(std::string_view text) {
  Der out;
  std::uint32_t acc = 0;
  int bits = 0;
  int padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = base64_value(c);
    if (v < 0 || padding > 0) return std::nullopt;  // stray character, or data after padding
    // Old bits run off the top of acc, which does no harm: at most the low 12 are still needed.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The cast keeps the low 8 bits. For "TWE=", T and W (19, 22) make acc 1238 with 12 bits,
      // giving 1238 >> 4 = 77; E (4) then gives 97 and leaves 2 zero bits.
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  // Leftover bits must be zero fill of a 2- or 3-character final group.
  if (bits >= 6 || padding > 2 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  // Padding may be missing, but if present it must fit: one '=' goes with 2 leftover bits, two
  // with 4, and none is accepted after a complete group.
  if (padding > 0 && (bits / 2) != padding) return std::nullopt;
  return out;
}

}  // namespace

// Walks the text line by line in two states: label is empty outside a section and holds the BEGIN
// label inside one. Text without any section gives an empty list, not an error; the loaders turn
// that into one.
Result<std::vector<PemSection>> parse_pem(std::string_view text) {
  std::vector<PemSection> sections;
  std::optional<std::string> label;  // inside a section
  std::string body;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = trim_line(text.substr(pos, nl == std::string_view::npos ? nl : nl - pos));
    // A last line without a newline still counts, and pos then ends the loop.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!label) {
      if (auto l = armour_label(line, BEGIN)) {
        label = std::string(*l);
        body.clear();
      }
      continue;
    }
    if (auto end = armour_label(line, END)) {
      if (*end != *label)
        return Error(fmt::format("PEM section \"{}\" ends with \"{}\"", *label, *end));
      std::optional<Der> der = decode_base64(body);
      if (!der) return Error(fmt::format("PEM section \"{}\" is not valid base64", *label));
      sections.push_back(PemSection{std::move(*label), std::move(*der)});
      // Moving the text out leaves the optional set, so without the reset the parser would still
      // think it is inside the section.
      label.reset();
      continue;
    }
    if (line.starts_with(BEGIN)) return Error(fmt::format("PEM section \"{}\" has no END line", *label));
    // Lines are joined unchecked and judged at the END line. Header lines such as "Proc-Type:
    // 4,ENCRYPTED" therefore fail there as bad base64, because of the ':'.
    body.append(line);
  }
  if (label) return Error(fmt::format("PEM section \"{}\" has no END line", *label));
  return sections;
}

namespace {

// The sections of the PEM file at `path`. The contexts ("... {}") name the file in an
// error: the first when it cannot be opened, the second when it cannot be read or parsed.
Result<std::vector<PemSection>> read_pem_file(const std::filesystem::path& path, std::string_view open_failure,
                                              std::string_view parse_failure) {
  detail::FileText file = detail::read_file(path);
  // An unopened file has its error set, so the dereference holds. The templates arrive as
  // parameters, hence fmt::runtime.
  if (!file.opened) return std::move(*file.error).context(fmt::format(fmt::runtime(open_failure), text::path_to_utf8(path)));
  auto fail_parse = [&](Error e) { return std::move(e).context(fmt::format(fmt::runtime(parse_failure), text::path_to_utf8(path))); };
  if (file.error) return fail_parse(std::move(*file.error));
  Result<std::vector<PemSection>> sections = parse_pem(file.text);
  if (!sections) return fail_parse(std::move(sections).error());
  return sections;
}

}  // namespace

Result<std::vector<Der>> load_certs(const std::filesystem::path& path) {
  Result<std::vector<PemSection>> sections =
      read_pem_file(path, "failed to open certificate {}", "failed to parse PEM certs from {}");
  if (!sections) return std::move(sections).error();
  std::vector<Der> certs;
  for (PemSection& s : *sections) {
    if (s.label == "CERTIFICATE") certs.push_back(std::move(s.der));
  }
  // A readable file without certificates is an error, so callers get at least one.
  if (certs.empty()) return Error(fmt::format("no certificates found in {}", text::path_to_utf8(path)));
  return certs;
}

Result<PrivateKeyDer> load_private_key(const std::filesystem::path& path) {
  Result<std::vector<PemSection>> sections =
      read_pem_file(path, "failed to open private key {}", "failed to parse private key {}");
  if (!sections) return std::move(sections).error();
  // File order decides, not the kind of key. An "EC PARAMETERS" section before the key is passed
  // over, and a file holding just an "ENCRYPTED PRIVATE KEY" ends in the error below, as labels
  // must match exactly.
  for (PemSection& s : *sections) {
    if (s.label == "RSA PRIVATE KEY") return PrivateKeyDer{KeyForm::Pkcs1, std::move(s.der)};
    if (s.label == "EC PRIVATE KEY") return PrivateKeyDer{KeyForm::Sec1, std::move(s.der)};
    if (s.label == "PRIVATE KEY") return PrivateKeyDer{KeyForm::Pkcs8, std::move(s.der)};
  }
  return Error(fmt::format("no private key found in {}", text::path_to_utf8(path)));
}

}  // namespace orvexa::tls
