/*
 * Builds X.509 certificates with GnuTLS and stores them with their keys as PEM files. A CA must be
 * written first: each leaf reads ca.crt and ca.key back from disk, so the folder is the only link
 * between the calls. Both kinds take a new key and the shared fields, then their own extensions,
 * and are signed last because the signature covers what was set before. Failed GnuTLS calls become
 * exceptions, and smart pointers free the handles on the way out.
 */
#include "test_pki.hpp"

#include <asio/ip/address.hpp>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace orvexa::test_support {
namespace {

// GnuTLS reports errors as negative codes; zero and positive results pass.
void check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

struct CrtDeleter {
  void operator()(gnutls_x509_crt_int* c) const { gnutls_x509_crt_deinit(c); }
};
struct KeyDeleter {
  void operator()(gnutls_x509_privkey_int* k) const { gnutls_x509_privkey_deinit(k); }
};
using Crt = std::unique_ptr<gnutls_x509_crt_int, CrtDeleter>;
using Key = std::unique_ptr<gnutls_x509_privkey_int, KeyDeleter>;

Key new_key() {
  gnutls_x509_privkey_t k = nullptr;
  check(gnutls_x509_privkey_init(&k), "privkey_init");
  // Owned from here on, so that a failing generate below still frees the handle.
  Key key(k);
  check(gnutls_x509_privkey_generate(k, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
        "privkey_generate");
  return key;
}

Crt new_crt() {
  gnutls_x509_crt_t c = nullptr;
  check(gnutls_x509_crt_init(&c), "crt_init");
  return Crt(c);
}

// The datum borrows the string's memory, so the string must outlive it; the const_cast only fits
// the C type, as the imports here just read the bytes.
gnutls_datum_t datum(const std::string& s) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(s.data())), static_cast<unsigned>(s.size())};
}

Crt import_crt(const std::string& pem) {
  Crt crt = new_crt();
  gnutls_datum_t d = datum(pem);
  check(gnutls_x509_crt_import(crt.get(), &d, GNUTLS_X509_FMT_PEM), "crt_import");
  return crt;
}

Key import_key(const std::string& pem) {
  gnutls_x509_privkey_t k = nullptr;
  check(gnutls_x509_privkey_init(&k), "privkey_init");
  Key key(k);
  gnutls_datum_t d = datum(pem);
  check(gnutls_x509_privkey_import(k, &d, GNUTLS_X509_FMT_PEM), "privkey_import");
  return key;
}

// Fields every certificate here shares: version 3, random serial, a validity period that
// starts an hour back (clock skew) and lasts ten years, subject CN and key identifier.
void set_common(gnutls_x509_crt_t crt, gnutls_x509_privkey_t key, const std::string& cn) {
  // Extensions, which the certificates here carry, exist only from version 3 on.
  check(gnutls_x509_crt_set_version(crt, 3), "set_version");
  unsigned char serial[16];
  check(gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial), "rnd");
  // DER integers are signed, so a set top bit would make the serial negative: 0x9c becomes 0x1c.
  serial[0] &= 0x7f;  // positive
  check(gnutls_x509_crt_set_serial(crt, serial, sizeof serial), "set_serial");
  std::time_t now = std::time(nullptr);
  check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "set_activation_time");
  check(gnutls_x509_crt_set_expiration_time(crt, now + 10L * 365 * 24 * 3600), "set_expiration_time");
  check(gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, cn.data(), cn.size()), "set_dn");
  check(gnutls_x509_crt_set_key(crt, key), "set_key");
  unsigned char id[64];
  // Holds the buffer's size going in and the bytes used coming out, 20 for SHA-1.
  size_t id_size = sizeof id;
  check(gnutls_x509_crt_get_key_id(crt, GNUTLS_KEYID_USE_SHA1, id, &id_size), "get_key_id");
  check(gnutls_x509_crt_set_subject_key_id(crt, id, id_size), "set_subject_key_id");
}

// Names the issuer's key in the new certificate, so that a verifier can match the two. The issuer
// needs a subject key identifier for this, which set_common gives to the CA.
void sign_by(gnutls_x509_crt_t crt, gnutls_x509_crt_t issuer, gnutls_x509_privkey_t issuer_key) {
  unsigned char id[64];
  size_t id_size = sizeof id;
  check(gnutls_x509_crt_get_subject_key_id(issuer, id, &id_size, nullptr), "get_subject_key_id");
  check(gnutls_x509_crt_set_authority_key_id(crt, id, id_size), "set_authority_key_id");
  check(gnutls_x509_crt_sign2(crt, issuer, issuer_key, GNUTLS_DIG_SHA256, 0), "crt_sign");
}

std::string export_crt(gnutls_x509_crt_t crt) {
  gnutls_datum_t out{};
  check(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_PEM, &out), "crt_export");
  std::string pem(reinterpret_cast<char*>(out.data), out.size);
  // GnuTLS allocated this buffer, so its own free function has to release it after the copy.
  gnutls_free(out.data);
  return pem;
}

std::string export_key(gnutls_x509_privkey_t key) {
  gnutls_datum_t out{};
  check(gnutls_x509_privkey_export2_pkcs8(key, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN, &out),
        "privkey_export");
  std::string pem(reinterpret_cast<char*>(out.data), out.size);
  gnutls_free(out.data);
  return pem;
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing first flushes the buffer, so a write that fails late, on a full disk for example,
  // still shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Makes an end-entity certificate signed by the stored CA. dir and ca_dir may be the same folder,
// since stem keeps the file names apart from the CA's.
void write_leaf(const std::filesystem::path& dir, const std::filesystem::path& ca_dir, const std::string& stem,
                const std::string& cn, const std::vector<std::string>& names, const char* purpose) {
  Crt ca = import_crt(read_text(ca_dir / "ca.crt"));
  Key ca_key = import_key(read_text(ca_dir / "ca.key"));
  Key key = new_key();
  Crt crt = new_crt();
  set_common(crt.get(), key.get(), cn);
  // Not a CA; the negative path length leaves that field out.
  check(gnutls_x509_crt_set_basic_constraints(crt.get(), 0, -1), "set_basic_constraints");
  check(gnutls_x509_crt_set_key_usage(crt.get(), GNUTLS_KEY_DIGITAL_SIGNATURE), "set_key_usage");
  check(gnutls_x509_crt_set_key_purpose_oid(crt.get(), purpose, 0), "set_key_purpose");
  for (const std::string& name : names) {
    asio::error_code not_ip;
    const asio::ip::address ip = asio::ip::make_address(name, not_ip);
    if (!not_ip && ip.is_v4()) {
      const auto bytes = ip.to_v4().to_bytes();
      check(gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_IPADDRESS, bytes.data(), 4, GNUTLS_FSAN_APPEND),
            "san");
    } else if (!not_ip) {
      const auto bytes = ip.to_v6().to_bytes();
      check(gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_IPADDRESS, bytes.data(), 16, GNUTLS_FSAN_APPEND),
            "san");
    } else {
      check(gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_DNSNAME, name.data(), name.size(),
                                                 GNUTLS_FSAN_APPEND),
            "san");
    }
  }
  sign_by(crt.get(), ca.get(), ca_key.get());
  std::filesystem::create_directories(dir);
  write_text(dir / (stem + ".crt"), export_crt(crt.get()));
  write_text(dir / (stem + ".key"), export_key(key.get()));
}

}  // namespace

std::vector<std::string> default_server_names() { return {"localhost", "127.0.0.1", "::1"}; }

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_ca(const std::filesystem::path& dir, const std::string& common_name) {
  Key key = new_key();
  Crt crt = new_crt();
  set_common(crt.get(), key.get(), common_name);
  check(gnutls_x509_crt_set_basic_constraints(crt.get(), 1, -1), "set_basic_constraints");
  check(gnutls_x509_crt_set_key_usage(crt.get(), GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN |
                                                     GNUTLS_KEY_DIGITAL_SIGNATURE),
        "set_key_usage");
  // Issuer and subject are the same certificate, which makes it self-signed. Writing into a folder
  // that already has a CA replaces it, and leaves signed earlier no longer chain to the one stored
  // there.
  check(gnutls_x509_crt_sign2(crt.get(), crt.get(), key.get(), GNUTLS_DIG_SHA256, 0), "crt_sign");
  std::filesystem::create_directories(dir);
  write_text(dir / "ca.crt", export_crt(crt.get()));
  write_text(dir / "ca.key", export_key(key.get()));
}

void write_server_cert(const std::filesystem::path& dir, const std::filesystem::path& ca_dir,
                       const std::vector<std::string>& names) {
  if (names.empty()) throw std::invalid_argument("a server certificate needs at least one name");
  write_leaf(dir, ca_dir, "server", names.front(), names, GNUTLS_KP_TLS_WWW_SERVER);
}

void write_client_cert(const std::filesystem::path& dir, const std::filesystem::path& ca_dir,
                       const std::string& common_name) {
  // The empty list leaves out alternative names, so the common name is the only one the
  // certificate carries.
  write_leaf(dir, ca_dir, "client", common_name, {}, GNUTLS_KP_TLS_WWW_CLIENT);
}

}  // namespace orvexa::test_support
