// Sign-in against the test server peer: trust on first use, enrollment, mutual TLS, the
// server's counters and lockout, changed certificates, silent and misbehaving servers.

#include "harness.hpp"

#include "protocol/records.hpp"
#include "test_pki.hpp"
#include "tls/cert_bundle.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvexa::integration {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Kind = quic::CloseInfo::Kind;
using protocol::Request;
using protocol::Response;
using test_server::Fault;

// Hex with spaces for readability.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    i += 2;
  }
  return out;
}

// The reasons of the server-side closes made by the client (code 0 each).
std::vector<std::string> client_close_reasons(const std::vector<quic::CloseInfo>& closes) {
  std::vector<std::string> out;
  for (const auto& c : closes) {
    out.push_back(c.kind == Kind::PeerApplication && c.code == 0 ? c.reason : "<" + c.error.full() + ">");
  }
  return out;
}

// The reasons of the closes after the first `before`, waiting for `count` of them; sorted,
// since two connections may end in either order.
std::vector<std::string> new_close_reasons(Harness& h, std::size_t before, std::size_t count) {
  auto all = client_close_reasons(h.wait_closed(before + count));
  std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SignIn, FirstSignInPromptsThenEnrollsAndLaterSignInsGoStraightThroughMutualTls) {
  Harness h;
  Client c;

  c.backend->login("quic://", "  " + h.address() + " ", "   ", std::nullopt, Harness::kUser, Harness::kPassword);
  auto prompt = c.next<BackendEvent::FingerprintPrompt>();
  EXPECT_EQ(prompt.server_address, h.display_address());
  EXPECT_EQ(prompt.host, "127.0.0.1");
  EXPECT_EQ(prompt.certs_dir, h.config_folder() / "sorvani-explorer" / "servers" / "127.0.0.1");
  EXPECT_EQ(prompt.fingerprint, h.server_fingerprint());
  EXPECT_FALSE(fs::exists(prompt.certs_dir)) << "the probe writes nothing";
  EXPECT_EQ(c.backend->current_conn(), nullptr);
  EXPECT_EQ(client_close_reasons(h.wait_closed(1)), std::vector<std::string>{"fingerprint probe"});

  c.backend->enroll_and_login("quic://", h.address(), "", prompt.certs_dir, prompt.fingerprint, Harness::kUser,
                              Harness::kPassword);
  auto enrolled = c.next<BackendEvent::LoginSucceeded>();
  EXPECT_TRUE(enrolled.just_enrolled);
  EXPECT_EQ(enrolled.server_address, h.display_address());
  EXPECT_EQ(enrolled.hostname, "integration-host");
  EXPECT_EQ(enrolled.username, "alice");
  EXPECT_EQ(enrolled.server_version, "0.1.0");
  EXPECT_EQ(enrolled.root_dir.view(), h.served_folder().string());
  EXPECT_EQ(enrolled.initial_path, std::nullopt);
  auto bundle = tls::CertBundlePaths::from_dir(prompt.certs_dir);
  EXPECT_TRUE(bundle.exists_for_client());
  EXPECT_EQ(test_support::read_text(bundle.ca_cert), test_support::read_text(h.server().certs_dir() / "ca.crt"));
  EXPECT_NE(c.backend->current_conn(), nullptr);
  EXPECT_EQ(new_close_reasons(h, 1, 1), std::vector<std::string>{"enrollment finished"});

  // The bundle is there now: no prompt, and the path part of the address comes back.
  c.backend->login("quic://", h.address() + "/docs", "", std::nullopt, Harness::kUser, Harness::kPassword);
  auto again = c.next<BackendEvent::LoginSucceeded>();
  EXPECT_FALSE(again.just_enrolled);
  EXPECT_EQ(again.server_address, h.display_address() + "/docs");
  ASSERT_TRUE(again.initial_path.has_value());
  EXPECT_EQ(again.initial_path->view(), "/docs");
  // The new sign-in replaced the enrolled one, which was signed out first.
  EXPECT_EQ(new_close_reasons(h, 2, 1), std::vector<std::string>{"client disconnect"});
  EXPECT_EQ(h.server().accepted_connections(), 4u);
  EXPECT_TRUE(c.drain_now().empty()) << "each task sends exactly one event";
}

TEST(SignIn, WorksOverIpv6Loopback) {
  Harness h(HarnessOptions{.ipv6 = true});
  Client c;
  c.backend->login("quic://", h.address(), "", std::nullopt, Harness::kUser, Harness::kPassword);
  auto prompt = c.next<BackendEvent::FingerprintPrompt>();
  EXPECT_EQ(prompt.host, "::1");
  EXPECT_EQ(prompt.server_address, "quic://" + h.address());
  EXPECT_EQ(prompt.certs_dir.filename(), "__1");
  c.backend->enroll_and_login("quic://", h.address(), "", prompt.certs_dir, prompt.fingerprint, Harness::kUser,
                              Harness::kPassword);
  EXPECT_TRUE(c.next<BackendEvent::LoginSucceeded>().just_enrolled);
}

TEST(SignIn, SignOutClosesWithClientDisconnectAsTheServerSeesIt) {
  Harness h;
  Client c;
  h.sign_in(c);
  ASSERT_NE(c.backend->current_conn(), nullptr);

  c.backend->disconnect(true);
  EXPECT_EQ(c.next<BackendEvent::Disconnected>().message, "Signed out");
  EXPECT_EQ(c.backend->current_conn(), nullptr);
  auto closes = h.wait_closed(3);
  auto signed_out = std::find_if(closes.begin(), closes.end(),
                                 [](const quic::CloseInfo& c) { return c.reason == "client disconnect"; });
  ASSERT_NE(signed_out, closes.end()) << "closes seen: " << ::testing::PrintToString(client_close_reasons(closes));
  EXPECT_EQ(signed_out->kind, Kind::PeerApplication);
  EXPECT_EQ(signed_out->code, 0u);
}

TEST(SignIn, WrongPasswordsPassTheServersCountersThroughUntilTheLockout) {
  Harness h;  // three attempts, then 300 s
  Client c;
  h.sign_in(c);
  std::size_t closed = 2;  // probe and enrollment

  struct Expected {
    std::string message;
    std::optional<std::uint32_t> attempts_remaining;
    std::optional<std::uint64_t> retry_after_secs;
  } rounds[] = {
      {"Invalid username or password", 2u, std::nullopt},
      {"Invalid username or password", 1u, std::nullopt},
      {"Too many failed sign-in attempts; try again in 300 s", 0u, 300u},
  };
  bool signed_in = true;
  for (const auto& want : rounds) {
    h.login(c, "wrong");
    auto failed = c.next<BackendEvent::LoginFailed>();
    EXPECT_EQ(failed.message, want.message);
    EXPECT_EQ(failed.attempts_remaining, want.attempts_remaining) << want.message;
    EXPECT_EQ(failed.retry_after_secs, want.retry_after_secs) << want.message;
    EXPECT_FALSE(failed.cert_mismatch);
    EXPECT_EQ(c.backend->current_conn(), nullptr);
    // This refused connection, and the signed-in one it replaced in the first round.
    auto want_closes = signed_in ? std::vector<std::string>{"auth failed", "client disconnect"}
                                 : std::vector<std::string>{"auth failed"};
    EXPECT_EQ(new_close_reasons(h, closed, want_closes.size()), want_closes);
    closed += want_closes.size();
    signed_in = false;
  }

  // Locked out: even the right password is refused, with the time left.
  h.login(c);
  auto locked = c.next<BackendEvent::LoginFailed>();
  EXPECT_EQ(locked.retry_after_secs, 300u);
  EXPECT_EQ(locked.attempts_remaining, 0u);
}

TEST(SignIn, EnrollmentRefusalsCarryTheServersCounters) {
  Harness h;
  Client c;
  c.backend->login("quic://", h.address(), "", std::nullopt, Harness::kUser, "wrong");
  auto prompt = c.next<BackendEvent::FingerprintPrompt>();
  h.wait_closed(1);

  c.backend->enroll_and_login("quic://", h.address(), "", prompt.certs_dir, prompt.fingerprint, Harness::kUser,
                              "wrong");
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_EQ(failed.message, "Invalid username or password");
  EXPECT_EQ(failed.attempts_remaining, 2u);
  EXPECT_EQ(failed.retry_after_secs, std::nullopt);
  EXPECT_FALSE(tls::CertBundlePaths::from_dir(prompt.certs_dir).exists_for_client());
  EXPECT_EQ(new_close_reasons(h, 1, 1), std::vector<std::string>{"enrollment finished"});
}

TEST(SignIn, ChangedServerCertificateIsAMismatchForSignInAndABadPinForEnrollment) {
  Harness h;
  Client c;
  h.sign_in(c);
  const auto old_fingerprint = h.server_fingerprint();
  h.restart_server(/*new_certificates=*/true);
  ASSERT_NE(h.server_fingerprint(), old_fingerprint);
  // The old server closed the signed-in connection as it stopped.
  EXPECT_EQ(c.next<BackendEvent::Disconnected>().cause, net::DisconnectCause::Lost);

  h.login(c);
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_TRUE(failed.cert_mismatch);
  EXPECT_THAT(failed.message, StartsWith("Server certificate mismatch ("));
  EXPECT_THAT(failed.message, HasSubstr("UnknownIssuer"));
  EXPECT_THAT(failed.message, HasSubstr("). If this server's certificates changed, click 'Reset & Re-enroll' below."));
  EXPECT_EQ(failed.attempts_remaining, std::nullopt);

  // Enrolling again with the fingerprint trusted before: the pin no longer matches.
  c.backend->enroll_and_login("quic://", h.address(), "", h.client_certs_dir(), old_fingerprint, Harness::kUser,
                              Harness::kPassword);
  auto refused = c.next<BackendEvent::LoginFailed>();
  EXPECT_FALSE(refused.cert_mismatch);
  EXPECT_THAT(refused.message, StartsWith("Enrollment failed: "));
  EXPECT_THAT(refused.message, HasSubstr("BadSignature"));
  EXPECT_EQ(h.server().accepted_connections(), 0u);
}

TEST(SignIn, ServerNameTheCertificateDoesNotCarryIsAMismatch) {
  Harness h;
  Client c;
  h.sign_in(c);
  c.backend->login("quic://", h.address(), " files.example ", std::nullopt, Harness::kUser, Harness::kPassword);
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_TRUE(failed.cert_mismatch);
  EXPECT_THAT(failed.message, StartsWith("Server certificate mismatch ("));
  EXPECT_THAT(failed.message, HasSubstr("NotValidForName"));
}

TEST(SignIn, CustomFolderWithoutClientKeyOpensNoConnection) {
  Harness h;
  test_support::ScratchDir custom;
  test_support::write_ca(custom.path());
  test_support::write_client_cert(custom.path(), custom.path());
  fs::remove(custom / "client.key");
  Client c;

  c.backend->login("quic://", h.address(), "", custom.path(), Harness::kUser, Harness::kPassword);
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_EQ(failed.message, fmt::format("Custom mTLS certs missing in '{}' (need ca.crt, client.crt, client.key). "
                                        "Leave Custom Certs Dir blank for automatic enrollment.",
                                        custom.path().string()));
  EXPECT_FALSE(failed.cert_mismatch);
  EXPECT_EQ(h.server().accepted_connections(), 0u);
}

TEST(SignIn, UnparsableAddressFailsWithTheParsersText) {
  Client c;
  c.backend->login("quic://", "ftp://files", "", std::nullopt, Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message,
            "Unsupported protocol 'ftp://'. Supported protocols: quic://, orvexad://, https://.");
  c.backend->enroll_and_login("quic://", "", "", "unused", "SHA256:00", Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message, "Server IP address or URL cannot be empty");
}

// A silent server under short handshake limits, through the same code as the real 10 s.
TEST(SignIn, ServerThatNeverAnswersTimesOutWithTheOperationsText) {
  Harness h;  // for the configuration folder, and later an enrolled bundle
  SilentPeer silent;
  Client c(net::SignInTimeouts{200ms, 200ms});

  // No bundle for 127.0.0.1 yet: the probe.
  c.backend->login("quic://", silent.address(), "", std::nullopt, Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message,
            "Could not reach server for enrollment: connection timed out to " + silent.address());

  c.backend->enroll_and_login("quic://", silent.address(), "", h.client_certs_dir(), h.server_fingerprint(),
                              Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message,
            "Enrollment failed: enrollment connection timed out to " + silent.address());
  EXPECT_FALSE(fs::exists(h.client_certs_dir()));

  // With a bundle: the mutual-TLS sign-in.
  Client enrolled;
  h.sign_in(enrolled);
  c.backend->login("quic://", silent.address(), "", std::nullopt, Harness::kUser, Harness::kPassword);
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_EQ(failed.message, "connection timed out to " + silent.address());
  EXPECT_FALSE(failed.cert_mismatch);
}

// Nothing listens on the port: the kernel says so at once, and every road of the sign-in
// fails with that instead of waiting out the 10 s handshake limit.
TEST(SignIn, APortWhereNothingListensIsRefusedAtOnce) {
  Harness h;
  std::string closed;
  {
    asio::io_context io;
    asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    closed = fmt::format("127.0.0.1:{}", probe.local_endpoint().port());
  }
  Client c;

  c.backend->login("quic://", closed, "", std::nullopt, Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message,
            "Could not reach server for enrollment: connection refused by " + closed);

  c.backend->enroll_and_login("quic://", closed, "", h.client_certs_dir(), h.server_fingerprint(), Harness::kUser,
                              Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message, "Enrollment failed: connection refused by " + closed);

  Client enrolled;
  h.sign_in(enrolled);
  c.backend->login("quic://", closed, "", std::nullopt, Harness::kUser, Harness::kPassword);
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_EQ(failed.message, "connection refused by " + closed);
  EXPECT_FALSE(failed.cert_mismatch);
}

TEST(SignIn, ServerThatNeverRepliesToTheCredentialsTimesOut) {
  Harness h;
  Client c;
  h.sign_in(c);
  RecordingPeer mute(h.server().certs_dir(), std::nullopt);
  c.backend->set_sign_in_timeouts(net::SignInTimeouts{net::CONNECT_TIMEOUT, 300ms});

  c.backend->login("quic://", mute.address(), "", h.client_certs_dir(), Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message, "login response timed out to " + mute.address());

  c.backend->enroll_and_login("quic://", mute.address(), "", h.client_certs_dir(), h.server_fingerprint(),
                              Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message,
            "Enrollment failed: enrollment response timed out to " + mute.address());

  c.backend->set_sign_in_timeouts(net::SignInTimeouts{});
  h.login(c);
  EXPECT_FALSE(c.next<BackendEvent::LoginSucceeded>().just_enrolled) << "the backend is still usable";
}

// Whatever the server answers, the user gets a text and the next sign-in works.
TEST(SignIn, BadLoginRepliesGiveTheirTextAndLeaveTheBackendUsable) {
  struct Case {
    const char* name;
    Fault fault;
    std::string message_prefix;
    std::string close_reason;  // as the server sees it; empty: not checked
  } cases[] = {
      {"garbage", Fault::raw(hex("00000004 ffffffff")), "serialization error: ", ""},
      {"stream ends without a reply", Fault::close_stream(), "unexpected eof", ""},
      {"another record", Fault::reply(Response{Response::Ok{}}), "unexpected login response: Ok",
       "unexpected response"},
      {"error reply", Fault::error(protocol::ErrorCode::Unauthorized, "account disabled"), "account disabled",
       "login error"},
      {"connection closed", Fault::close_connection(), "", ""},
  };
  Harness h;
  Client c;
  h.sign_in(c);
  // Probe and enrollment so far; each case then ends the signed-in connection and its own.
  std::size_t closed_before = 2;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    h.wait_closed(closed_before);  // so this case's closes are the next ones
    h.server().misbehaviour().set<Request::Login>(tc.fault, 1);
    h.login(c);
    auto failed = c.next<BackendEvent::LoginFailed>();
    EXPECT_THAT(failed.message, StartsWith(tc.message_prefix));
    EXPECT_FALSE(failed.message.empty());
    EXPECT_FALSE(failed.cert_mismatch);
    EXPECT_EQ(c.backend->current_conn(), nullptr);
    if (!tc.close_reason.empty()) {
      // This connection, and the earlier sign-in's that it replaced.
      auto want = std::vector<std::string>{"client disconnect", tc.close_reason};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(new_close_reasons(h, closed_before, 2), want);
    }
    closed_before += 2;

    h.login(c);
    EXPECT_FALSE(c.next<BackendEvent::LoginSucceeded>().just_enrolled);
  }
}

TEST(SignIn, BadEnrollmentRepliesGiveTheirText) {
  struct Case {
    const char* name;
    Fault fault;
    std::string message;
  } cases[] = {
      {"another record", Fault::reply(Response{Response::Ok{}}), "unexpected enrollment response: Ok"},
      {"error reply", Fault::error(protocol::ErrorCode::IoError, "no certificates today"), "no certificates today"},
      {"stream ends without a reply", Fault::close_stream(), "Enrollment failed: unexpected eof"},
  };
  Harness h;
  Client c;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    h.server().misbehaviour().set<Request::EnrollClient>(tc.fault, 1);
    c.backend->enroll_and_login("quic://", h.address(), "", h.client_certs_dir(), h.server_fingerprint(),
                                Harness::kUser, Harness::kPassword);
    EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message, tc.message);
    EXPECT_FALSE(tls::CertBundlePaths::from_dir(h.client_certs_dir()).exists_for_client());
  }
  EXPECT_TRUE(h.sign_in(c).just_enrolled);
}

TEST(SignIn, EnrolledBundleStaysWhenTheSignInAfterItFailsAndAnUnwritableFolderSaysSo) {
  Harness h;
  Client c;
  h.server().misbehaviour().set<Request::Login>(Fault::error(protocol::ErrorCode::Unauthorized, "account disabled"), 1);
  c.backend->enroll_and_login("quic://", h.address(), "", h.client_certs_dir(), h.server_fingerprint(),
                              Harness::kUser, Harness::kPassword);
  EXPECT_EQ(c.next<BackendEvent::LoginFailed>().message, "account disabled");
  EXPECT_TRUE(tls::CertBundlePaths::from_dir(h.client_certs_dir()).exists_for_client());
  h.login(c);
  EXPECT_FALSE(c.next<BackendEvent::LoginSucceeded>().just_enrolled);

  // A folder below a plain file cannot be made.
  test_support::ScratchDir scratch;
  { std::ofstream(scratch / "file") << "x"; }
  const fs::path unwritable = scratch / "file" / "certs";
  c.backend->enroll_and_login("quic://", h.address(), "", unwritable, h.server_fingerprint(), Harness::kUser,
                              Harness::kPassword);
  auto failed = c.next<BackendEvent::LoginFailed>();
  EXPECT_THAT(failed.message,
              StartsWith("Failed to save enrolled certs: failed to create cert dir " + unwritable.string() + ": "));
  EXPECT_EQ(c.backend->current_conn(), nullptr);
}

// The Login request and the LoginOk reply, byte for byte, against a peer that does not
// share the client's codec.
TEST(SignIn, LoginTravelsAsTheseBytesAndTheseBytesSignIn) {
  Harness h;
  Client c;
  h.sign_in(c);

  const auto login_ok = hex(
      "0000006e 01000000"
      " 0500000000000000 392e392e39"                // server_version "9.9.9"
      " 0300000000000000 726563"                    // hostname "rec"
      " 0500000000000000 616c696365"                // username "alice"
      " 0b00000000000000 2f686f6d652f616c696365"    // home_dir "/home/alice"
      " 0100000000000000 2f"                        // root_dir "/"
      " 0100000000000000"                           // one mount:
      " 0100000000000000 2f 0400000000000000 65787434 0400000000000000 726f6f74");  // "/", "ext4", "root"
  RecordingPeer peer(h.server().certs_dir(), login_ok);
  c.backend->login("quic://", peer.address(), "localhost", h.client_certs_dir(), Harness::kUser, Harness::kPassword);
  auto ok = c.next<BackendEvent::LoginSucceeded>();

  EXPECT_EQ(peer.first_request(), hex("0000003b 01000000"
                                      " 0500000000000000 302e312e30"                            // "0.1.0"
                                      " 0500000000000000 616c696365"                            // "alice"
                                      " 1500000000000000 636f727265637420686f7273652062617474657279"));  // password
  EXPECT_EQ(ok.server_version, "9.9.9");
  EXPECT_EQ(ok.hostname, "rec");
  EXPECT_EQ(ok.username, "alice");
  EXPECT_EQ(ok.home_dir.view(), "/home/alice");
  EXPECT_EQ(ok.root_dir.view(), "/");
  ASSERT_EQ(ok.mounts.size(), 1u);
  EXPECT_EQ(ok.mounts[0].fs_type, "ext4");
  EXPECT_EQ(ok.mounts[0].label, "root");
  EXPECT_EQ(ok.server_address, "quic://" + peer.address());
}

}  // namespace
}  // namespace orvexa::integration
