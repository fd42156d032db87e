// Reading certificates and keys from PEM files, and the identity checks of the builders.
#include "scratch_dir.hpp"
#include "test_pki.hpp"
#include "tls/client_config.hpp"
#include "tls/gnutls_util.hpp"
#include "tls/pem.hpp"
#include "tls/server_config.hpp"

#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <fstream>

namespace orvexa::tls {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::ScratchDir;

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A key of `pk` in GnuTLS's traditional PEM form (PKCS#1 for RSA, SEC1 for EC) or PKCS#8.
std::string key_pem(gnutls_pk_algorithm_t pk, unsigned bits, bool pkcs8) {
  gnutls_x509_privkey_t key;
  gnutls_x509_privkey_init(&key);
  EXPECT_EQ(gnutls_x509_privkey_generate(key, pk, bits, 0), 0);
  gnutls_datum_t out{};
  int rc = pkcs8 ? gnutls_x509_privkey_export2_pkcs8(key, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN, &out)
                 : gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &out);
  EXPECT_EQ(rc, 0);
  std::string pem(reinterpret_cast<char*>(out.data), out.size);
  gnutls_free(out.data);
  gnutls_x509_privkey_deinit(key);
  return pem;
}

class Pem : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::write_server_pki(dir.path());
    cert = read_text(dir / "server.crt");
    ca = read_text(dir / "ca.crt");
    key = read_text(dir / "server.key");
  }
  fs::path file(const std::string& name, const std::string& text) {
    write(dir / name, text);
    return dir / name;
  }
  ScratchDir dir;
  std::string cert, ca, key;
};

TEST_F(Pem, CertificatesInFileOrderOtherSectionsSkipped) {
  Result<std::vector<Der>> one = load_certs(file("a.pem", "junk before\n" + key + cert + "trailing words\n"));
  ASSERT_TRUE(one.ok()) << one.error().full();
  ASSERT_EQ(one->size(), 1u);

  Result<std::vector<Der>> two = load_certs(file("b.pem", cert + ca));
  ASSERT_TRUE(two.ok());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0], (*one)[0]);
  EXPECT_NE((*two)[1], (*two)[0]);

  std::string crlf;
  for (char c : cert) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Result<std::vector<Der>> windows = load_certs(file("c.pem", crlf));
  ASSERT_TRUE(windows.ok()) << windows.error().full();
  EXPECT_EQ(windows->front(), (*one)[0]);
}

TEST_F(Pem, KeysInEachFormFirstOneWins) {
  struct Case {
    const char* label;
    gnutls_pk_algorithm_t pk;
    unsigned bits;
    bool pkcs8;
    KeyForm form;
  };
  const Case cases[] = {
      {"RSA PKCS#1", GNUTLS_PK_RSA, 2048, false, KeyForm::Pkcs1},
      {"EC SEC1", GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), false, KeyForm::Sec1},
      {"EC PKCS#8", GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), true, KeyForm::Pkcs8},
      {"Ed25519 PKCS#8", GNUTLS_PK_EDDSA_ED25519, 256, true, KeyForm::Pkcs8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Result<PrivateKeyDer> k = load_private_key(file("k.pem", cert + key_pem(c.pk, c.bits, c.pkcs8) + key));
    ASSERT_TRUE(k.ok()) << k.error().full();
    EXPECT_EQ(k->form, c.form);
    // GnuTLS takes the key in the form it was found in.
    Result<detail::X509Key> imported = detail::import_key(*k);
    ASSERT_TRUE(imported.ok()) << imported.error().full();
    EXPECT_EQ(gnutls_x509_privkey_get_pk_algorithm(imported->get()), static_cast<int>(c.pk));
  }
}

TEST_F(Pem, FailureTexts) {
  const std::string missing = (dir / "missing.pem").string();
  struct Case {
    const char* label;
    std::string text;  // empty: the file does not exist
    std::string cert_message;
    std::string key_message;
    std::size_t cert_chain;  // messages in the certificate error's chain
  };
  std::string truncated = cert.substr(0, cert.size() / 2);
  std::string bad_base64 = cert;
  bad_base64[40] = '*';
  std::string wrong_end = cert.substr(0, cert.find("-----END")) + "-----END PRIVATE KEY-----\n";
  std::string giant;
  while (giant.size() <= 1024 * 1024) giant += cert;
  auto path = [&](const char* name) { return (dir / name).string(); };
  const Case cases[] = {
      {"missing file", "", "failed to open certificate " + missing, "failed to open private key " + missing, 2},
      {"no END line", truncated, "failed to parse PEM certs from " + path("t.pem"), "failed to parse private key " + path("t.pem"), 2},
      {"bad base64", bad_base64, "failed to parse PEM certs from " + path("t.pem"), "failed to parse private key " + path("t.pem"), 2},
      {"END of another kind", wrong_end, "failed to parse PEM certs from " + path("t.pem"), "failed to parse private key " + path("t.pem"), 2},
      {"larger than 1 MiB", giant, "failed to parse PEM certs from " + path("t.pem"), "failed to parse private key " + path("t.pem"), 2},
      {"only a key", key, "no certificates found in " + path("t.pem"), "", 1},
      {"only a certificate", cert, "", "no private key found in " + path("t.pem"), 0},
      {"not PEM at all", "hello\n", "no certificates found in " + path("t.pem"), "no private key found in " + path("t.pem"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path p = c.text.empty() ? dir / "missing.pem" : file("t.pem", c.text);
    Result<std::vector<Der>> certs = load_certs(p);
    if (c.cert_message.empty()) {
      EXPECT_TRUE(certs.ok());
    } else {
      ASSERT_FALSE(certs.ok());
      EXPECT_EQ(certs.error().message(), c.cert_message);
      EXPECT_EQ(certs.error().chain().size(), c.cert_chain) << certs.error().full();
    }
    Result<PrivateKeyDer> k = load_private_key(p);
    if (c.key_message.empty()) {
      EXPECT_TRUE(k.ok());
    } else {
      ASSERT_FALSE(k.ok());
      EXPECT_EQ(k.error().message(), c.key_message);
    }
  }
}

TEST_F(Pem, IdentityWhoseKeyDoesNotFitIsRefused) {
  // The client identity carries the server's certificate with the CA's key.
  fs::path client = dir / "client";
  fs::create_directories(client);
  fs::copy_file(dir / "ca.crt", client / "ca.crt");
  fs::copy_file(dir / "server.crt", client / "client.crt");
  fs::copy_file(dir / "ca.key", client / "client.key");
  Result<QuicClientConfig> c = build_client_config(CertBundlePaths::from_dir(client));
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().message(), "failed to configure client mTLS identity");
  EXPECT_EQ(c.error().chain().size(), 2u);

  // Removed first: mingw-w64's copy_file refuses to overwrite a file.
  fs::remove(dir / "server.key");
  fs::copy_file(dir / "ca.key", dir / "server.key");
  Result<QuicServerConfig> s = build_server_config(CertBundlePaths::from_dir(dir.path()), false);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "failed to configure server TLS identity");
}

TEST_F(Pem, SomethingThatIsNotACertificateIsNoTrustAnchor) {
  fs::path client = dir / "client";
  test_support::write_client_cert(client, dir.path());
  write(client / "ca.crt", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  Result<QuicClientConfig> bad = build_client_config(CertBundlePaths::from_dir(client));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().chain().size(), 1u) << bad.error().full();
}

}  // namespace
}  // namespace orvexa::tls
