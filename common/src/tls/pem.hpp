#pragma once
// Reading certificates and private keys from PEM files.

#include "error/error.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::tls {

using Der = std::vector<std::uint8_t>;

// One "-----BEGIN label-----" ... "-----END label-----" section, decoded.
struct PemSection {
  std::string label;
  Der der;
};

// Every section of `text` in order; text outside sections is ignored. A section without its
// END line, with a different END label or with bad base64 fails.
Result<std::vector<PemSection>> parse_pem(std::string_view text);

enum class KeyForm { Pkcs1, Sec1, Pkcs8 };  // RSA PRIVATE KEY, EC PRIVATE KEY, PRIVATE KEY

struct PrivateKeyDer {
  KeyForm form;
  Der der;
};

// The certificates of a PEM file in file order, other sections skipped.
Result<std::vector<Der>> load_certs(const std::filesystem::path& path);
// The first private key of a PEM file (PKCS#1, SEC1 or PKCS#8), other sections skipped.
Result<PrivateKeyDer> load_private_key(const std::filesystem::path& path);

}  // namespace orvexa::tls
