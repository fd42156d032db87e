/*
 * Sets up the server side of mutual TLS and issues client certificates, both from one folder of
 * PEM files. For the server, credentials are loaded once and shared between the configuration and
 * its verifier callback, so handshakes check against the same trust anchors. For enrollment, the
 * CA key is matched to the CA certificate before a fresh key pair is made and signed in memory; if
 * there is no CA key, files from the folder are returned instead. Failures come back as Result
 * errors, and the outer steps add context to them.
 */
#include "tls/server_config.hpp"

#include "text/path_text.hpp"
#include "tls/client_config.hpp"
#include "tls/file_io.hpp"
#include "tls/gnutls_util.hpp"
#include "tls/peer_verify.hpp"
#include "tls/pem.hpp"

#include <gnutls/crypto.h>

#include <array>
#include <ctime>

namespace orvexa::tls {
namespace fs = std::filesystem;
using namespace detail;

namespace {

// Counts kept characters, so dropped ones do not use up the limit. The longest common name is then
// 15 + 48 = 63 bytes, prefix included, which fits the 64 characters X.520 allows.
constexpr std::size_t MAX_CLEAN_NAME = 48;

// `context` is a format string with one {} for the path. fmt::runtime turns off the compile-time
// check, so a malformed string would throw when a read fails.
Result<std::string> read_context(const fs::path& path, std::string_view context) {
  Result<std::string> r = read_text(path);
  if (!r) return std::move(r).error().context(fmt::format(fmt::runtime(context), text::path_to_utf8(path)));
  return r;
}

// `size` goes in as the capacity, 64, and comes back as the length used: 32 for SHA-256. Cutting
// the vector to it keeps unused buffer bytes out of the comparison.
Result<std::vector<std::uint8_t>> key_id(gnutls_pubkey_t key) {
  std::array<std::uint8_t, 64> id{};
  size_t size = id.size();
  if (int rc = gnutls_pubkey_get_key_id(key, GNUTLS_KEYID_USE_SHA256, id.data(), &size); rc < 0) return gnutls_error(rc);
  return std::vector<std::uint8_t>(id.begin(), id.begin() + size);
}

// Derives the public half from the private key, so key and certificate can be compared as the same
// kind of object.
Result<Pubkey> public_key_of(gnutls_privkey_t key) {
  Result<Pubkey> pub = make_handle<Pubkey>(gnutls_pubkey_init);
  if (!pub) return pub;
  if (int rc = gnutls_pubkey_import_privkey(pub->get(), key, 0, 0); rc < 0) return gnutls_error(rc);
  return pub;
}

Result<Pubkey> public_key_of(gnutls_x509_crt_t crt) {
  Result<Pubkey> pub = make_handle<Pubkey>(gnutls_pubkey_init);
  if (!pub) return pub;
  if (int rc = gnutls_pubkey_import_x509(pub->get(), crt, 0); rc < 0) return gnutls_error(rc);
  return pub;
}

// No password is passed, so an encrypted CA key ends in an error here.
Result<Privkey> parse_ca_key(std::string_view pem) {
  Result<Privkey> key = make_handle<Privkey>(gnutls_privkey_init);
  if (!key) return key;
  gnutls_datum_t d = datum(pem);
  if (int rc = gnutls_privkey_import_x509_raw(key->get(), &d, GNUTLS_X509_FMT_PEM, nullptr, 0); rc < 0)
    return gnutls_error(rc);
  return key;
}

// Certificates signed with a key other than the CA's would name the CA as issuer yet fail
// every verification against ca.crt.
Status check_key_matches(gnutls_privkey_t key, gnutls_x509_crt_t ca) {
  // Both sides are reduced to the SHA-256 id of their public key, so the form in which the private
  // key was stored does not matter.
  Result<Pubkey> from_key = public_key_of(key);
  if (!from_key) return std::move(from_key).error();
  Result<Pubkey> from_crt = public_key_of(ca);
  if (!from_crt) return std::move(from_crt).error();
  Result<std::vector<std::uint8_t>> a = key_id(from_key->get());
  if (!a) return std::move(a).error();
  Result<std::vector<std::uint8_t>> b = key_id(from_crt->get());
  if (!b) return std::move(b).error();
  if (*a != *b) return Error("the CA key does not belong to the CA certificate");
  return ok_status();
}

// Both texts are PEM; the key is unencrypted PKCS#8.
struct NewCert {
  std::string cert_pem;
  std::string key_pem;
};

// The order matters: the subject key is set before its identifier is computed, and signing comes
// after all fields are in place.
Result<NewCert> sign_client_cert(gnutls_x509_crt_t ca, gnutls_privkey_t ca_key, std::string_view username) {
  Result<X509Key> key = make_handle<X509Key>(gnutls_x509_privkey_init);
  if (!key) return std::move(key).error();
  gnutls_x509_privkey_t raw_key = key->get();
  // Encodes the curve itself into the bits argument, so P-256 is chosen by name and not by a size.
  int bits = GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1);
  if (int rc = gnutls_x509_privkey_generate(raw_key, GNUTLS_PK_ECDSA, bits, 0); rc < 0) return gnutls_error(rc);

  Result<Crt> crt = make_handle<Crt>(gnutls_x509_crt_init);
  if (!crt) return std::move(crt).error();
  gnutls_x509_crt_t raw_crt = crt->get();

  std::array<unsigned char, 16> serial{};
  if (int rc = gnutls_rnd(GNUTLS_RND_NONCE, serial.data(), serial.size()); rc < 0) return gnutls_error(rc);
  // For example 0x80 becomes 0x01 and 0xFE becomes 0x7F. That fixes two bits and leaves 126 random
  // ones.
  serial[0] = (serial[0] & 0x7F) | 0x01;  // positive, and no leading zero byte to strip
  std::string cn = client_common_name(username);
  static constexpr std::string_view san = "orvexa-client";
  std::time_t now = std::time(nullptr);

  // All setters run, in the order written, before the loop looks at the first code. A failed one
  // does not stop the others, and the earliest failure is returned. Basic constraints 0 and -1
  // mean not a CA, with no path length.
  for (int rc : {
           gnutls_x509_crt_set_version(raw_crt, 3),
           gnutls_x509_crt_set_serial(raw_crt, serial.data(), serial.size()),
           // An hour back for clocks that run behind; no end date, as a lapsed certificate
           // would lock the user out with no way to re-enroll.
           gnutls_x509_crt_set_activation_time(raw_crt, now - 3600),
           gnutls_x509_crt_set_expiration_time(raw_crt, static_cast<std::time_t>(-1)),
           gnutls_x509_crt_set_dn_by_oid(raw_crt, GNUTLS_OID_X520_COMMON_NAME, 0, cn.data(), cn.size()),
           gnutls_x509_crt_set_subject_alt_name(raw_crt, GNUTLS_SAN_DNSNAME, san.data(), san.size(), GNUTLS_FSAN_SET),
           gnutls_x509_crt_set_key(raw_crt, raw_key),
           gnutls_x509_crt_set_basic_constraints(raw_crt, 0, -1),
           gnutls_x509_crt_set_key_usage(raw_crt, GNUTLS_KEY_DIGITAL_SIGNATURE),
           gnutls_x509_crt_set_key_purpose_oid(raw_crt, GNUTLS_KP_TLS_WWW_CLIENT, 0),
       }) {
    if (rc < 0) return gnutls_error(rc);
  }

  // Key identifiers let verifiers pick the right issuer when a CA was renewed.
  std::array<unsigned char, 64> id{};
  size_t id_size = id.size();
  // Failing to get or set an identifier is not an error; the certificate is then issued without
  // that extension.
  if (gnutls_x509_crt_get_key_id(raw_crt, GNUTLS_KEYID_USE_SHA1, id.data(), &id_size) >= 0)
    (void)gnutls_x509_crt_set_subject_key_id(raw_crt, id.data(), id_size);
  // The SHA-1 call above left 20 here. Without the reset, a CA identifier longer than that would
  // be refused as too big for the buffer.
  id_size = id.size();
  if (gnutls_x509_crt_get_subject_key_id(ca, id.data(), &id_size, nullptr) >= 0)
    (void)gnutls_x509_crt_set_authority_key_id(raw_crt, id.data(), id_size);

  Result<Pubkey> ca_pub = public_key_of(ca);
  if (!ca_pub) return std::move(ca_pub).error();
  // The starting value is SHA-256, and the query's return code is ignored. A P-384 CA key, for
  // instance, prefers SHA-384.
  gnutls_digest_algorithm_t dig = GNUTLS_DIG_SHA256;
  (void)gnutls_pubkey_get_preferred_hash_algorithm(ca_pub->get(), &dig, nullptr);
  // The signature covers the fields as they stand now, so anything set later would invalidate it.
  if (int rc = gnutls_x509_crt_privkey_sign(raw_crt, ca, ca_key, dig, 0); rc < 0) return gnutls_error(rc);

  gnutls_datum_t out{};
  if (int rc = gnutls_x509_crt_export2(raw_crt, GNUTLS_X509_FMT_PEM, &out); rc < 0) return gnutls_error(rc);
  NewCert result;
  // `out` serves both exports, so the certificate text has to be taken before the key export
  // overwrites it.
  result.cert_pem = take_text(out);
  if (int rc = gnutls_x509_privkey_export2_pkcs8(raw_key, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN, &out);
      rc < 0)
    return gnutls_error(rc);
  result.key_pem = take_text(out);
  return result;
}

}  // namespace

// Works byte by byte: the bytes of a multi-byte character match none of the ranges and drop out.
// "José Ruiz" gives "JosRuiz", and a name without one allowed character gives an empty string.
std::string clean_client_user_name(std::string_view username) {
  std::string out;
  for (char c : username) {
    if (out.size() == MAX_CLEAN_NAME) break;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '@' || c == '_';
    if (keep) out += c;
  }
  return out;
}

std::string client_common_name(std::string_view username) {
  std::string clean = clean_client_user_name(username);
  return clean.empty() ? "sorvani-client" : "sorvani-client:" + clean;
}

Result<QuicServerConfig> build_server_config(const CertBundlePaths& paths, bool allow_unauthenticated) {
  install_crypto_provider();
  // The trust anchors also name the CA in the certificate request, so clients pick their
  // enrolled certificate.
  Result<std::shared_ptr<Credentials>> loaded = load_mutual_credentials(
      paths.ca_cert, paths.server_cert, paths.server_key, "failed to configure server TLS identity");
  if (!loaded) return std::move(loaded).error();
  std::shared_ptr<Credentials> creds = std::move(*loaded);
  // An unusable priority string ends the build here instead of surfacing in a later handshake.
  if (Status s = check_quic_priority(QUIC_PRIORITY); !s) return std::move(s).error();

  QuicServerConfig config;
  config.credentials = creds;
  // The lambda holds its own reference, so the credentials live as long as the verifier does. It
  // also copies the flag: changing config.allow_unauthenticated later does not change what this
  // check admits.
  config.verify_client = [creds, allow_unauthenticated](gnutls_session_t session) {
    return verify_peer_chain(session, creds->get(), std::nullopt, GNUTLS_KP_TLS_WWW_CLIENT, allow_unauthenticated);
  };
  config.allow_unauthenticated = allow_unauthenticated;
  config.priority = std::string(QUIC_PRIORITY);
  config.transport = build_transport_config();
  return config;
}

Result<IssuedClientBundle> issue_client_cert_bundle(const CertBundlePaths& paths, std::string_view username) {
  // Read before the branch below, because both kinds of bundle carry this text.
  Result<std::string> ca_text = read_context(paths.ca_cert, "failed to read CA cert {}");
  if (!ca_text) return std::move(ca_text).error();

  fs::path dir = paths.ca_cert.parent_path();
  fs::path ca_key_path = dir / "ca.key";
  std::error_code ec;
  // The error_code overload does not throw; a check that fails counts as absent and leads to the
  // fallback.
  if (!fs::exists(ca_key_path, ec)) {
    // Without the CA key every enrolling client gets the folder's own client bundle.
    constexpr std::string_view fallback = "ca.key not present and failed to read fallback {}";
    Result<std::string> cert = read_context(dir / "client.crt", fallback);
    if (!cert) return std::move(cert).error();
    Result<std::string> key = read_context(dir / "client.key", fallback);
    if (!key) return std::move(key).error();
    return IssuedClientBundle{std::move(*ca_text), std::move(*cert), std::move(*key)};
  }

  Result<std::string> ca_key_text = read_context(ca_key_path, "failed to read CA key {}");
  if (!ca_key_text) return std::move(ca_key_text).error();
  constexpr std::string_view key_context = "failed to parse CA private key for client enrollment";
  Result<Privkey> ca_key = parse_ca_key(*ca_key_text);
  if (!ca_key) return std::move(ca_key).error().context(std::string(key_context));
  // The first certificate of the file is the CA.
  Result<Crt> ca = import_crt(datum(*ca_text), GNUTLS_X509_FMT_PEM);
  if (!ca) return std::move(ca).error().context("failed to parse CA certificate for client enrollment");
  // Must come before signing, which would not notice a foreign key by itself.
  if (Status s = check_key_matches(ca_key->get(), ca->get()); !s) return std::move(s).error().context(std::string(key_context));

  Result<NewCert> issued = sign_client_cert(ca->get(), ca_key->get(), username);
  if (!issued) return std::move(issued).error();
  // The client receives the whole ca.crt text, including any certificates after the first,
  // although just the first one signs.
  return IssuedClientBundle{std::move(*ca_text), std::move(issued->cert_pem), std::move(issued->key_pem)};
}

}  // namespace orvexa::tls
