// Issuing client certificates at enrollment.
#include "run_command.hpp"
#include "scratch_dir.hpp"
#include "test_os.hpp"
#include "test_pki.hpp"
#include "tls/server_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace orvexa::tls {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using ::testing::HasSubstr;

TEST(ClientName, CleanedForTheCertificate) {
  const std::string sixty(60, 'a');
  struct Case {
    std::string user;
    std::string common_name;
  };
  const Case cases[] = {
      {"alice smith!", "sorvani-client:alicesmith"},
      {sixty, "sorvani-client:" + std::string(48, 'a')},
      {"\xC3\xA9\xC3\xA8\xD0\xB6", "sorvani-client"},  // only non-ASCII letters
      {"", "sorvani-client"},
      {"a.b-c_d@host", "sorvani-client:a.b-c_d@host"},
      {"x/../y:z,CN=admin", "sorvani-client:x..yzCNadmin"},
      {"  " + std::string(50, '!') + std::string(50, 'b'), "sorvani-client:" + std::string(48, 'b')},
  };
  for (const Case& c : cases) EXPECT_EQ(client_common_name(c.user), c.common_name) << c.user;
}

std::string certtool_info(const std::string& pem, const fs::path& dir) {
  fs::path file = dir / "inspect.pem";
  std::ofstream(file) << pem;
  return test_support::run_command("certtool -i --infile " + file.string());
}

std::string public_key_id(const std::string& info) {
  auto at = info.find("Public Key ID:");
  return at == std::string::npos ? "" : info.substr(at, info.find("Public Key PIN") - at);
}

TEST(IssueClientCert, ProfileAsSeenByCerttool) {
  if (!test_support::linux_system()) GTEST_SKIP() << "needs Linux's certtool";
  ScratchDir dir;
  test_support::write_ca(dir.path(), "Orvexa Issuing CA");
  CertBundlePaths paths = CertBundlePaths::from_dir(dir.path());

  Result<IssuedClientBundle> first = issue_client_cert_bundle(paths, "alice smith!");
  ASSERT_TRUE(first.ok()) << first.error().full();
  EXPECT_EQ(first->ca_cert_pem, test_support::read_text(paths.ca_cert));
  EXPECT_THAT(first->client_key_pem, HasSubstr("-----BEGIN PRIVATE KEY-----"));

  std::string info = certtool_info(first->client_cert_pem, dir.path());
  EXPECT_THAT(info, HasSubstr("Subject: CN=sorvani-client:alicesmith\n"));
  EXPECT_THAT(info, HasSubstr("Issuer: CN=Orvexa Issuing CA\n"));
  EXPECT_THAT(info, HasSubstr("DNSname: orvexa-client\n"));
  EXPECT_THAT(info, HasSubstr("Key Usage (critical):\n\t\t\tDigital signature.\n\t\t"));
  EXPECT_THAT(info, HasSubstr("Key Purpose (not critical):\n\t\t\tTLS WWW Client.\n\t\t"));
  EXPECT_THAT(info, HasSubstr("Certificate Authority (CA): FALSE"));

  // certtool agrees the CA signed it.
  std::ofstream(dir / "chain.pem") << first->client_cert_pem;
  std::string verdict = test_support::run_command("certtool --verify --load-ca-certificate " + paths.ca_cert.string() +
                                                   " --infile " + (dir / "chain.pem").string());
  EXPECT_THAT(verdict, HasSubstr("Chain verification output: Verified."));

  // The same user again gets a key pair of its own.
  Result<IssuedClientBundle> second = issue_client_cert_bundle(paths, "alice smith!");
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second->client_key_pem, first->client_key_pem);
  std::string second_id = public_key_id(certtool_info(second->client_cert_pem, dir.path()));
  EXPECT_FALSE(second_id.empty());
  EXPECT_NE(second_id, public_key_id(info));
}

TEST(IssueClientCert, WithoutCaKeyHandsOutTheFolderBundle) {
  ScratchDir dir;
  test_support::write_server_pki(dir.path());
  test_support::write_client_cert(dir.path(), dir.path());
  fs::remove(dir / "ca.key");
  CertBundlePaths paths = CertBundlePaths::from_dir(dir.path());
  for (std::string_view user : {"alice", "bob"}) {
    Result<IssuedClientBundle> b = issue_client_cert_bundle(paths, user);
    ASSERT_TRUE(b.ok()) << b.error().full();
    EXPECT_EQ(b->client_cert_pem, test_support::read_text(dir / "client.crt"));
    EXPECT_EQ(b->client_key_pem, test_support::read_text(dir / "client.key"));
  }
  fs::remove(dir / "client.key");
  Result<IssuedClientBundle> missing = issue_client_cert_bundle(paths, "alice");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "ca.key not present and failed to read fallback " + (dir / "client.key").string());
}

TEST(IssueClientCert, FailureTexts) {
  ScratchDir dir;
  test_support::write_ca(dir / "ca");
  test_support::write_ca(dir / "other");
  struct Case {
    const char* label;
    std::string ca_crt;  // empty: no such file
    std::string ca_key;
    std::string message;
  };
  const std::string ca = test_support::read_text(dir / "ca" / "ca.crt");
  const std::string key = test_support::read_text(dir / "ca" / "ca.key");
  const fs::path t = dir / "t";
  const Case cases[] = {
      {"no CA certificate", "", key, "failed to read CA cert " + (t / "ca.crt").string()},
      {"CA key is not a key", ca, "not a key\n", "failed to parse CA private key for client enrollment"},
      {"CA key of another CA", ca, test_support::read_text(dir / "other" / "ca.key"),
       "failed to parse CA private key for client enrollment"},
      {"CA certificate is not one", "garbage\n", key, "failed to parse CA certificate for client enrollment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(t);
    fs::create_directories(t);
    if (!c.ca_crt.empty()) std::ofstream(t / "ca.crt") << c.ca_crt;
    std::ofstream(t / "ca.key") << c.ca_key;
    Result<IssuedClientBundle> b = issue_client_cert_bundle(CertBundlePaths::from_dir(t), "alice");
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error().message(), c.message);
    EXPECT_EQ(b.error().chain().size(), 2u) << b.error().full();
  }
  // A CA key that cannot be read.
  fs::remove_all(t);
  fs::create_directories(t / "ca.key");
  std::ofstream(t / "ca.crt") << ca;
  Result<IssuedClientBundle> unreadable = issue_client_cert_bundle(CertBundlePaths::from_dir(t), "alice");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message(), "failed to read CA key " + (t / "ca.key").string());
}

}  // namespace
}  // namespace orvexa::tls
