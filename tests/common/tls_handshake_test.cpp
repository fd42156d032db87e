// Certificate checks of the client and server configurations in real TLS 1.3 handshakes.
// The cases are parameterised by the transport that carries the handshake.
#include "scratch_dir.hpp"
#include "test_pki.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/client_config.hpp"
#include "tls/pem.hpp"
#include "tls/server_config.hpp"
#include "tls_handshake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace orvexa::tls {
namespace {

using test_support::HandshakeOutcome;
using test_support::HandshakeTransport;
using test_support::ScratchDir;
using ::testing::HasSubstr;

template <typename T>
T must(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().full());
  return std::move(*r);
}

// A server folder (CA, server certificate for localhost, 127.0.0.1 and ::1) and a client
// folder enrolled with it, plus a client folder enrolled with an unrelated CA.
class PeerChecks : public ::testing::TestWithParam<HandshakeTransport> {
 protected:
  void SetUp() override {
    test_support::write_server_pki(server_dir());
    enroll(server_dir(), dir / "client");
    test_support::write_ca(dir / "other-ca");
    enroll(dir / "other-ca", dir / "other-client");
  }

  std::filesystem::path server_dir() const { return dir / "server"; }
  CertBundlePaths server_paths() const { return CertBundlePaths::from_dir(server_dir()); }
  CertBundlePaths client_paths() const { return CertBundlePaths::from_dir(dir / "client"); }

  static void enroll(const std::filesystem::path& ca_dir, const std::filesystem::path& client_dir) {
    IssuedClientBundle b = must(issue_client_cert_bundle(CertBundlePaths::from_dir(ca_dir), "alice"));
    must(save_enrolled_client_certs(client_dir, b.ca_cert_pem, b.client_cert_pem, b.client_key_pem));
  }

  std::string server_fingerprint() const {
    return cert_sha256_fingerprint(must(load_certs(server_paths().server_cert)).front());
  }

  HandshakeOutcome handshake(const QuicClientConfig& client, bool allow_unauthenticated = false,
                             std::string_view name = "localhost") {
    QuicServerConfig server = must(build_server_config(server_paths(), allow_unauthenticated));
    return GetParam().run(client, server, name);
  }

  ScratchDir dir;
};

TEST_P(PeerChecks, MutualTlsWithIssuedCertificateAuthenticatesBothSides) {
  for (std::string_view name : {"localhost", "127.0.0.1", "::1"}) {
    SCOPED_TRACE(name);
    HandshakeOutcome out = handshake(must(build_client_config(client_paths())), false, name);
    ASSERT_TRUE(out.client.ok()) << out.client.error().full();
    ASSERT_TRUE(out.server.ok()) << out.server.error().full();
    EXPECT_TRUE(out.client_authenticated);
    if (!out.cipher.empty()) {  // when the transport can tell
      EXPECT_EQ(out.version, "TLS1.3");
      EXPECT_EQ(out.cipher, "AES-128-GCM");
    }
  }
}

TEST(QuicPriority, MustOfferTheSuiteOfQuicInitialPackets) {
  EXPECT_TRUE(detail::check_quic_priority(QUIC_PRIORITY).ok());
  EXPECT_FALSE(detail::check_quic_priority("NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-256-GCM").ok());
  EXPECT_FALSE(detail::check_quic_priority("NORMAL:+NO-SUCH-THING").ok());
}

TEST_P(PeerChecks, EveryCertificateOfTheCaFileIsTrusted) {
  // Our CA second, after an unrelated one.
  std::string both = test_support::read_text(dir / "other-ca" / "ca.crt") + test_support::read_text(client_paths().ca_cert);
  std::ofstream(client_paths().ca_cert, std::ios::trunc) << both;
  HandshakeOutcome out = handshake(must(build_client_config(client_paths())));
  EXPECT_TRUE(out.client.ok()) << out.client.error().full();
  EXPECT_TRUE(out.client_authenticated);
}

TEST_P(PeerChecks, ServerRefusesClientCertificateOfAnotherCa) {
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "anonymous allowed" : "anonymous refused");
    // Trust the real server, but present a certificate our CA never issued.
    std::filesystem::path mixed = dir / (allow ? "mixed-allow" : "mixed");
    std::filesystem::create_directories(mixed);
    std::filesystem::copy_file(server_paths().ca_cert, mixed / "ca.crt");
    std::filesystem::copy_file(dir / "other-client" / "client.crt", mixed / "client.crt");
    std::filesystem::copy_file(dir / "other-client" / "client.key", mixed / "client.key");

    HandshakeOutcome out = handshake(must(build_client_config(CertBundlePaths::from_dir(mixed))), allow);
    // Whether GnuTLS withholds the unrelated certificate or sends it, it is never accepted
    // as a signed-in client.
    EXPECT_FALSE(out.client_authenticated);
    if (!allow) {
      EXPECT_FALSE(out.client.ok());
      ASSERT_FALSE(out.server.ok());
      EXPECT_THAT(out.server.error().full(),
                  ::testing::AnyOf(HasSubstr("invalid peer certificate: UnknownIssuer"), HasSubstr("no certificates")));
    }
  }
}

TEST_P(PeerChecks, ClientWithoutCertificateNeedsTheAllowFlag) {
  TofuClientConfig tofu = must(build_tofu_client_config(std::nullopt));

  HandshakeOutcome refused = handshake(tofu.config, false);
  ASSERT_FALSE(refused.server.ok());
  // GnuTLS may refuse before the verifier runs, when the transport requires a certificate.
  if (refused.client_check) {
    EXPECT_THAT(refused.client_check->failure, HasSubstr("peer sent no certificates"));
  }
  EXPECT_FALSE(refused.client.ok());
  EXPECT_FALSE(refused.client_authenticated);

  HandshakeOutcome admitted = handshake(tofu.config, true);
  ASSERT_TRUE(admitted.client.ok()) << admitted.client.error().full();
  ASSERT_TRUE(admitted.server.ok()) << admitted.server.error().full();
  if (admitted.client_check) {
    EXPECT_TRUE(admitted.client_check->accepted);
  }
  EXPECT_FALSE(admitted.client_authenticated);
}

TEST_P(PeerChecks, TofuRecordsFingerprintWithAndWithoutPin) {
  std::string fp = server_fingerprint();
  std::string lower = fp;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* label;
    std::optional<std::string> pin;
    bool connects;
  };
  const Case cases[] = {
      {"no pin", std::nullopt, true},
      {"matching pin", fp, true},
      {"pin in lower case", lower, false},
      {"pin of another certificate", "SHA256:" + std::string(95, 'A'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TofuClientConfig tofu = must(build_tofu_client_config(c.pin));
    // Any name: trust on first use checks the pin alone.
    HandshakeOutcome out = handshake(tofu.config, true, "not-the-server-name.example");
    EXPECT_EQ(tofu.observed_fingerprint->load(), fp);
    if (c.connects) {
      EXPECT_TRUE(out.client.ok()) << out.client.error().full();
    } else {
      ASSERT_FALSE(out.client.ok());
      EXPECT_THAT(out.client.error().full(), HasSubstr("invalid peer certificate"));
      EXPECT_THAT(out.client.error().full(), HasSubstr("BadSignature"));
    }
  }
}

TEST_P(PeerChecks, MutualTlsNamesEachServerCertificateFailure) {
  struct Case {
    const char* label;
    std::filesystem::path client_dir;
    std::string name;
    const char* marker;
  };
  const Case cases[] = {
      {"name not in the certificate", dir / "client", "files.example", "NotValidForName"},
      {"address not in the certificate", dir / "client", "10.1.2.3", "NotValidForName"},
      {"server of another CA", dir / "other-client", "localhost", "UnknownIssuer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HandshakeOutcome out = handshake(must(build_client_config(CertBundlePaths::from_dir(c.client_dir))), false, c.name);
    ASSERT_FALSE(out.client.ok());
    EXPECT_THAT(out.client.error().full(), HasSubstr(std::string("invalid peer certificate: ") + c.marker));
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, PeerChecks, ::testing::Values(test_support::memory_transport(), test_support::quic_transport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvexa::tls
