/*
 * Verifies a peer's certificate chain with GnuTLS and condenses the outcome into a PeerCheck. The
 * presented certificates are imported, the expected name and key purpose are gathered as typed
 * data, and the trust list of the credentials judges them in one call. The resulting status bits
 * are then reduced to a single word for the error text.
 */
#include "tls/peer_verify.hpp"

#include "tls/gnutls_util.hpp"

#include <string>
#include <vector>

namespace orvexa::tls::detail {
namespace {

constexpr std::string_view INVALID = "invalid peer certificate: ";

// One word per failure, most fundamental first: a chain that does not reach our CA says so
// even when the name is wrong too.
std::string failure_kind(unsigned status) {
  struct Kind {
    unsigned bits;
    const char* word;
  };
  static constexpr Kind kinds[] = {
      {GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA | GNUTLS_CERT_SIGNER_CONSTRAINTS_FAILURE,
       "UnknownIssuer"},
      {GNUTLS_CERT_SIGNATURE_FAILURE, "BadSignature"},
      {GNUTLS_CERT_INSECURE_ALGORITHM, "UnsupportedSignatureAlgorithm"},
      {GNUTLS_CERT_NOT_ACTIVATED, "NotValidYet"},
      {GNUTLS_CERT_EXPIRED, "Expired"},
      {GNUTLS_CERT_REVOKED, "Revoked"},
      {GNUTLS_CERT_PURPOSE_MISMATCH, "InvalidPurpose"},
      {GNUTLS_CERT_UNEXPECTED_OWNER, "NotValidForName"},
  };
  // Several bits can be set at once and the table order decides: an expired certificate from an
  // unknown issuer yields "UnknownIssuer", not "Expired". Reordering the rows changes the reported
  // errors.
  for (const Kind& k : kinds) {
    if (status & k.bits) return k.word;
  }
  gnutls_datum_t text{};
  // Reached when no row matches. GnuTLS allocates the text, and take_text copies and frees it.
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == 0) {
    return "Other (" + take_text(text) + ")";
  }
  return "Other";
}

PeerCheck refuse(std::string why) { return PeerCheck{false, false, std::string(INVALID) + why}; }

}  // namespace

PeerCheck verify_peer_chain(gnutls_session_t session, gnutls_certificate_credentials_t creds,
                            std::optional<std::string_view> server_name, const char* purpose_oid, bool allow_none) {
  unsigned count = 0;
  const gnutls_datum_t* peers = gnutls_certificate_get_peers(session, &count);
  if (peers == nullptr || count == 0) {
    if (allow_none) return PeerCheck{true, false, {}};
    return PeerCheck{false, false, "peer sent no certificates"};
  }

  std::vector<Crt> chain;
  std::vector<gnutls_x509_crt_t> raw;
  for (unsigned i = 0; i < count; ++i) {
    Result<Crt> crt = import_crt({peers[i].data, peers[i].size});
    if (!crt) return refuse("BadEncoding");
    // The raw pointer stays valid after the move below, since moving a handle does not move the
    // GnuTLS object.
    raw.push_back(crt->get());
    chain.push_back(std::move(*crt));
  }

  std::vector<gnutls_typed_vdata_st> data;
  std::string name;
  if (server_name) {
    name = std::string(*server_name);
    // A bracketed IPv6 literal loses its brackets: "[::1]" becomes "::1", the form a certificate's
    // address can be matched against.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // Without a name there is nothing to match the certificate against.
    if (name.empty()) return refuse("NotValidForName");
    // Size 0 tells GnuTLS that the text ends with a null. The entry points into name, which must
    // not change or go away before the verification call.
    data.push_back({GNUTLS_DT_DNS_HOSTNAME, reinterpret_cast<unsigned char*>(name.data()), 0});
  }
  data.push_back({GNUTLS_DT_KEY_PURPOSE_OID, reinterpret_cast<unsigned char*>(const_cast<char*>(purpose_oid)), 0});

  gnutls_x509_trust_list_t anchors = nullptr;
  gnutls_certificate_get_trust_list(creds, &anchors);
  unsigned status = 0;
  int rc = gnutls_x509_trust_list_verify_crt2(anchors, raw.data(), static_cast<unsigned>(raw.size()), data.data(),
                                              static_cast<unsigned>(data.size()), 0, &status, nullptr);
  // A negative rc means the verification could not be carried out; a certificate that was examined
  // and rejected shows in status instead.
  if (rc < 0) return refuse(std::string("Other (") + gnutls_strerror(rc) + ")");
  if (status != 0) return refuse(failure_kind(status));
  return PeerCheck{true, true, {}};
}

}  // namespace orvexa::tls::detail
