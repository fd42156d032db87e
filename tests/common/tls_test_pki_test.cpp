// The test PKI itself: other tests trust it to make valid chains and unrelated CAs.
#include "scratch_dir.hpp"
#include "test_pki.hpp"

#include <gnutls/x509.h>
#include <gtest/gtest.h>

namespace orvexa::test_support {
namespace {

// The datum borrows the bytes of `pem`, so the import has to run before this function returns. The
// caller owns the certificate that comes back and must release it with gnutls_x509_crt_deinit.
gnutls_x509_crt_t load(const std::filesystem::path& file) {
  std::string pem = read_text(file);
  gnutls_datum_t d{reinterpret_cast<unsigned char*>(pem.data()), static_cast<unsigned>(pem.size())};
  gnutls_x509_crt_t crt = nullptr;
  EXPECT_EQ(gnutls_x509_crt_init(&crt), 0);
  EXPECT_EQ(gnutls_x509_crt_import(crt, &d, GNUTLS_X509_FMT_PEM), 0);
  return crt;
}

// The returned status is the verdict: 0 means the leaf chains to `ca`, and set bits say why it
// does not. The expectation inside checks just that the call itself ran, so a leaf that is
// rejected does not fail here.
unsigned verify(const std::filesystem::path& leaf, const std::filesystem::path& ca) {
  gnutls_x509_crt_t l = load(leaf), c = load(ca);
  unsigned status = 0;
  EXPECT_EQ(gnutls_x509_crt_verify(l, &c, 1, 0, &status), 0);
  gnutls_x509_crt_deinit(l);
  gnutls_x509_crt_deinit(c);
  return status;
}

TEST(TestPki, LeavesChainToTheirCaOnlyAndCarryTheirNames) {
  ScratchDir dir;
  write_server_pki(dir.path());
  write_client_cert(dir / "client", dir.path());
  write_ca(dir / "other");

  EXPECT_EQ(verify(dir / "server.crt", dir / "ca.crt"), 0u);
  EXPECT_EQ(verify(dir / "client" / "client.crt", dir / "ca.crt"), 0u);
  EXPECT_NE(verify(dir / "server.crt", dir / "other" / "ca.crt"), 0u);

  gnutls_x509_crt_t server = load(dir / "server.crt");
  // gnutls_x509_crt_check_hostname returns nonzero for a match, the reverse of the status above.
  EXPECT_NE(gnutls_x509_crt_check_hostname(server, "localhost"), 0u);
  EXPECT_NE(gnutls_x509_crt_check_hostname(server, "127.0.0.1"), 0u);
  EXPECT_NE(gnutls_x509_crt_check_hostname(server, "::1"), 0u);
  EXPECT_EQ(gnutls_x509_crt_check_hostname(server, "example.com"), 0u);
  gnutls_x509_crt_deinit(server);
}

}  // namespace
}  // namespace orvexa::test_support
