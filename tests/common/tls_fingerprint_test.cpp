// Certificate fingerprints and the trust-on-first-use decision.
#include "run_command.hpp"
#include "scratch_dir.hpp"
#include "test_os.hpp"
#include "test_pki.hpp"
#include "tls/client_config.hpp"
#include "tls/pem.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace orvexa::tls {
namespace {

TEST(Fingerprint, KnownDigestInDisplayForm) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(cert_sha256_fingerprint(abc),
            "SHA256:BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD");
}

TEST(Fingerprint, OfACertificateMatchesCerttool) {
  if (!test_support::linux_system()) GTEST_SKIP() << "needs Linux's certtool";
  test_support::ScratchDir dir;
  test_support::write_server_pki(dir.path());
  Der der = load_certs(dir / "server.crt")->front();
  std::string fp = cert_sha256_fingerprint(der);
  EXPECT_EQ(fp.size(), 102u);
  EXPECT_TRUE(std::regex_match(fp, std::regex("SHA256(:[0-9A-F]{2}){32}"))) << fp;

  // certtool prints the same digest as bare lower-case hex.
  std::string expected;
  for (char c : fp.substr(7)) {
    if (c != ':') expected += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string info = test_support::run_command("certtool --fingerprint --hash=sha256 --infile " + (dir / "server.crt").string());
  EXPECT_NE(info.find(expected), std::string::npos) << info;
}

TEST(TofuVerifier, RecordsEveryCertificateAndComparesPinExactly) {
  const std::uint8_t cert_a[] = {1, 2, 3};
  const std::uint8_t cert_b[] = {4, 5, 6};
  const std::string fp_a = cert_sha256_fingerprint(cert_a);
  const std::string fp_b = cert_sha256_fingerprint(cert_b);
  std::string lower_a = fp_a;
  for (char& c : lower_a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  struct Case {
    const char* label;
    std::optional<std::string> pin;
    bool accepted;
  };
  const Case cases[] = {
      {"probe without pin", std::nullopt, true},
      {"pin matches", fp_a, true},
      {"pin in lower case", lower_a, false},
      {"pin with a trailing space", fp_a + " ", false},
      {"pin of another certificate", fp_b, false},
      {"empty pin", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto slot = std::make_shared<FingerprintSlot>();
    slot->store(fp_b);  // from an earlier handshake
    TofuServerVerifier verifier(c.pin, slot);
    PeerCheck check = verifier.check_certificate(cert_a);
    EXPECT_EQ(check.accepted, c.accepted);
    EXPECT_EQ(slot->load(), fp_a);
    if (!c.accepted) {
      EXPECT_EQ(check.failure.rfind("invalid peer certificate: BadSignature", 0), 0u) << check.failure;
    }
  }
}

}  // namespace
}  // namespace orvexa::tls
