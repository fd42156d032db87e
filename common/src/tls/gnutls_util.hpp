#pragma once
// Owning handles and small helpers over the GnuTLS C API, for the tls module's own use.

#include "error/error.hpp"
#include "tls/pem.hpp"
#include "tls/quic_config.hpp"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::tls::detail {

struct CrtFree {
  void operator()(gnutls_x509_crt_t c) const { gnutls_x509_crt_deinit(c); }
};
struct X509KeyFree {
  void operator()(gnutls_x509_privkey_t k) const { gnutls_x509_privkey_deinit(k); }
};
struct PrivkeyFree {
  void operator()(gnutls_privkey_t k) const { gnutls_privkey_deinit(k); }
};
struct PubkeyFree {
  void operator()(gnutls_pubkey_t k) const { gnutls_pubkey_deinit(k); }
};
using Crt = std::unique_ptr<gnutls_x509_crt_int, CrtFree>;
using X509Key = std::unique_ptr<gnutls_x509_privkey_int, X509KeyFree>;
using Privkey = std::unique_ptr<gnutls_privkey_st, PrivkeyFree>;
using Pubkey = std::unique_ptr<gnutls_pubkey_st, PubkeyFree>;

// GnuTLS's own text for a failure code.
inline Error gnutls_error(int rc) { return Error(gnutls_strerror(rc)); }

// A new GnuTLS object, owned from the start so that a failing step after it frees it:
// `make_handle<Crt>(gnutls_x509_crt_init)`.
template <typename Handle>
Result<Handle> make_handle(int (*init)(typename Handle::pointer*)) {
  typename Handle::pointer raw = nullptr;
  if (int rc = init(&raw); rc < 0) return gnutls_error(rc);
  return Handle(raw);
}

inline gnutls_datum_t datum(std::span<const std::uint8_t> bytes) {
  return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}
inline gnutls_datum_t datum(std::string_view text) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), static_cast<unsigned>(text.size())};
}

// Takes over a buffer GnuTLS allocated.
inline std::string take_text(gnutls_datum_t& d) {
  std::string s(reinterpret_cast<const char*>(d.data), d.size);
  gnutls_free(d.data);
  d = {};
  return s;
}

Result<Crt> import_crt(std::span<const std::uint8_t> der);
// The certificate in `data`; of PEM text, the first one.
Result<Crt> import_crt(const gnutls_datum_t& data, gnutls_x509_crt_fmt_t format);
Result<std::vector<Crt>> import_crts(const std::vector<Der>& ders);
Result<X509Key> import_key(const PrivateKeyDer& key);

// Credentials with no trust anchor and no identity yet.
Result<std::shared_ptr<Credentials>> new_credentials();
Status add_trust_anchors(gnutls_certificate_credentials_t creds, const std::vector<Der>& ca_certs);
// Our own certificate chain and its key; fails when the key does not belong to the chain.
Status set_identity(gnutls_certificate_credentials_t creds, const std::vector<Der>& chain, const PrivateKeyDer& key);

// Mutual TLS credentials: trusting exactly the certificates of `ca_cert`, presenting the
// chain of `cert` with the key of `key`. `identity_failure` is the context of an identity
// the credentials refuse.
Result<std::shared_ptr<Credentials>> load_mutual_credentials(const std::filesystem::path& ca_cert,
                                                             const std::filesystem::path& cert,
                                                             const std::filesystem::path& key,
                                                             std::string_view identity_failure);

}  // namespace orvexa::tls::detail
