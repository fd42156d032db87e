/*
 * Turns decoded PEM data into GnuTLS objects and assembles credentials from them. For mutual TLS
 * the path runs from the CA file through new_credentials and add_trust_anchors, then from the
 * chain and key files through set_identity. Each step returns GnuTLS's error text on failure, and
 * the owning handles free whatever was created before it.
 */
#include "tls/gnutls_util.hpp"

namespace orvexa::tls::detail {

Result<Crt> import_crt(const gnutls_datum_t& data, gnutls_x509_crt_fmt_t format) {
  Result<Crt> crt = make_handle<Crt>(gnutls_x509_crt_init);
  if (!crt) return crt;
  if (int rc = gnutls_x509_crt_import(crt->get(), &data, format); rc < 0) return gnutls_error(rc);
  return crt;
}

Result<Crt> import_crt(std::span<const std::uint8_t> der) { return import_crt(datum(der), GNUTLS_X509_FMT_DER); }

// All or nothing: the first certificate that cannot be imported ends the call, and those already
// imported are freed with the vector.
Result<std::vector<Crt>> import_crts(const std::vector<Der>& ders) {
  std::vector<Crt> out;
  for (const Der& der : ders) {
    Result<Crt> crt = import_crt(der);
    if (!crt) return std::move(crt).error();
    out.push_back(std::move(*crt));
  }
  return out;
}

Result<X509Key> import_key(const PrivateKeyDer& key) {
  Result<X509Key> k = make_handle<X509Key>(gnutls_x509_privkey_init);
  if (!k) return k;
  gnutls_datum_t d = datum(key.der);
  // PKCS#8 wraps the key in an outer structure and has its own import function; PKCS#1 and SEC1
  // keys share the general one. No password is passed, so the PKCS#8 key must be unencrypted.
  int rc = key.form == KeyForm::Pkcs8
               ? gnutls_x509_privkey_import_pkcs8(k->get(), &d, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN)
               : gnutls_x509_privkey_import(k->get(), &d, GNUTLS_X509_FMT_DER);
  if (rc < 0) return gnutls_error(rc);
  return k;
}

Result<std::shared_ptr<Credentials>> new_credentials() {
  gnutls_certificate_credentials_t creds = nullptr;
  if (int rc = gnutls_certificate_allocate_credentials(&creds); rc < 0) return gnutls_error(rc);
  return std::make_shared<Credentials>(creds);
}

Status add_trust_anchors(gnutls_certificate_credentials_t creds, const std::vector<Der>& ca_certs) {
  for (const Der& der : ca_certs) {
    gnutls_datum_t d = datum(der);
    // Returns how many certificates were added, so zero is a failure too although it is no error
    // code.
    int rc = gnutls_certificate_set_x509_trust_mem(creds, &d, GNUTLS_X509_FMT_DER);
    if (rc < 0) return gnutls_error(rc);
    if (rc == 0) return Error("certificate cannot be used as a trust anchor");
  }
  return ok_status();
}

Status set_identity(gnutls_certificate_credentials_t creds, const std::vector<Der>& chain, const PrivateKeyDer& key) {
  Result<std::vector<Crt>> crts = import_crts(chain);
  if (!crts) return std::move(crts).error();
  Result<X509Key> k = import_key(key);
  if (!k) return std::move(k).error();
  std::vector<gnutls_x509_crt_t> raw;
  // These pointers are only borrowed: crts must stay alive until the credentials have taken their
  // copies.
  for (const Crt& c : *crts) raw.push_back(c.get());
  // Copies the chain and key, and refuses a key that does not belong to the first certificate.
  int rc = gnutls_certificate_set_x509_key(creds, raw.data(), static_cast<int>(raw.size()), k->get());
  if (rc < 0) return gnutls_error(rc);
  return ok_status();
}

Result<std::shared_ptr<Credentials>> load_mutual_credentials(const std::filesystem::path& ca_cert,
                                                             const std::filesystem::path& cert,
                                                             const std::filesystem::path& key,
                                                             std::string_view identity_failure) {
  // The CA comes first, so when both it and the identity files are bad, the CA's error is the one
  // reported.
  Result<std::vector<Der>> ca = load_certs(ca_cert);
  if (!ca) return std::move(ca).error();
  Result<std::shared_ptr<Credentials>> creds = new_credentials();
  if (!creds) return std::move(creds).error();
  if (Status s = add_trust_anchors((*creds)->get(), *ca); !s) return std::move(s).error();

  Result<std::vector<Der>> chain = load_certs(cert);
  if (!chain) return std::move(chain).error();
  Result<PrivateKeyDer> private_key = load_private_key(key);
  if (!private_key) return std::move(private_key).error();
  // Only this step gets the caller's context, as errors from loading the files already name the
  // path concerned.
  if (Status s = set_identity((*creds)->get(), *chain, *private_key); !s)
    return std::move(s).error().context(std::string(identity_failure));
  return creds;
}

}  // namespace orvexa::tls::detail
