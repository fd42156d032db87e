#include "controller.hpp"
#include "scratch_dir.hpp"

#include "tls/cert_bundle.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace orvexa::app {
namespace {

using namespace std::chrono_literals;
using testing::BackendCalls;
using testing::Controller;
namespace call = testing::call;
namespace fs = std::filesystem;

void fill_form(OrvexaApp& app) {
  app.protocol = "quic://";
  app.server_input = " 10.0.0.5:4433 ";
  app.tls_server_name = "";
  app.certs_dir = "";
  app.username = " ana ";
  app.password = " pw ";
}

TEST(SignIn, TheFormIsCheckedInOrderAndTheFirstProblemIsShown) {
  struct Case {
    const char* name;
    std::function<void(Controller&)> change;
    std::optional<std::string> error;  // none: the sign-in starts
  } cases[] = {
      {"complete form", [](Controller&) {}, std::nullopt},
      {"locked out, 2.5 s left",
       [](Controller& c) {
         c.app.lockout_until = c.clock.now() + 2500ms;
         c.app.server_input = "";
       },
       "Login temporarily locked due to failed attempts. Retry in 2s."},
      {"locked out, under a second left", [](Controller& c) { c.app.lockout_until = c.clock.now() + 300ms; },
       "Login temporarily locked due to failed attempts. Retry in 1s."},
      {"lockout over", [](Controller& c) { c.app.lockout_until = c.clock.now(); }, std::nullopt},
      {"no server",
       [](Controller& c) {
         c.app.server_input = " \t ";
         c.app.username = "";
       },
       "Please enter a server IP address or URL."},
      {"no user", [](Controller& c) { c.app.username = "  "; },
       "Please enter your server Linux username (e.g. tarnell)."},
      {"no password", [](Controller& c) { c.app.password = ""; }, "Please enter your server account password."},
      {"a password of spaces is a password", [](Controller& c) { c.app.password = "   "; }, std::nullopt},
  };
  for (const auto& k : cases) {
    Controller c;
    fill_form(c.app);
    c.app.login_error = "earlier";
    c.app.offer_cert_reset = true;
    k.change(c);
    c.app.attempt_login();
    EXPECT_EQ(c.app.login_error, k.error) << k.name;
    EXPECT_EQ(c.app.connecting, !k.error) << k.name;
    EXPECT_EQ(c.app.offer_cert_reset, bool(k.error)) << k.name;
    EXPECT_EQ(c.log->take().size(), k.error ? 0u : 1u) << k.name;
  }
}

TEST(SignIn, StartsTheBackendWithTrimmedFieldsAndThePasswordAsTyped) {
  Controller c;
  fill_form(c.app);
  c.app.protocol = " quic:// ";
  c.app.tls_server_name = " sni.example ";
  c.app.certs_dir = " /opt/certs ";
  c.app.attempt_login();
  EXPECT_EQ(c.log->take(),
            (BackendCalls{call::Login{"quic://", "10.0.0.5:4433", "sni.example", fs::path("/opt/certs"), "ana", " pw "}}));

  // A second attempt while the first is in flight changes nothing.
  c.app.login_error = "x";
  c.app.attempt_login();
  EXPECT_TRUE(c.log->calls.empty());
  EXPECT_EQ(c.app.login_error, "x");
}

TEST(SignIn, TheUserNameOfTheAddressFillsAnEmptyUserField) {
  Controller c;
  fill_form(c.app);
  c.app.server_input = "bob@10.0.0.5";
  c.app.username = "";
  c.app.attempt_login();
  EXPECT_EQ(c.app.username, "bob");
  ASSERT_EQ(c.log->calls.size(), 1u);
  EXPECT_EQ(std::get<call::Login>(c.log->calls[0]).username, "bob");
}

TEST(SignIn, AnAddressThatDoesNotParseShowsItsWholeError) {
  Controller c;
  fill_form(c.app);
  c.app.server_input = "quic://[::1";
  c.app.attempt_login();
  ASSERT_TRUE(c.app.login_error);
  EXPECT_NE(c.app.login_error->find(": "), std::string::npos) << *c.app.login_error;
  EXPECT_FALSE(c.app.connecting);
}

class CertFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    tls::set_user_folders({[] { return std::optional<fs::path>(); }, [this] { return std::optional(config.path()); }});
  }
  void TearDown() override {
    tls::set_user_folders({[] { return std::optional<fs::path>(); }, [] { return std::optional<fs::path>(); }});
  }
  fs::path servers() const { return config / "sorvani-explorer" / "servers"; }

  test_support::ScratchDir config;
  Controller c;
};

TEST_F(CertFolders, TheTypedFolderWinsOverThePerServerOne) {
  c.app.protocol = "quic://";
  c.app.server_input = "Files.Example:4433";
  EXPECT_EQ(c.app.effective_certs_dir_for_current_input(),
            (CertsDirChoice{tls::server_certs_dir_for_host("files.example"), false}));
  EXPECT_EQ(c.app.effective_certs_dir_for_current_input().folder.parent_path(), servers());
  c.app.certs_dir = " /opt/mine ";
  EXPECT_EQ(c.app.effective_certs_dir_for_current_input(), (CertsDirChoice{"/opt/mine", true}));
}

TEST_F(CertFolders, ResetDeletesOnlyTheServersOwnFolder) {
  const fs::path own = tls::server_certs_dir_for_host("files.example");
  const fs::path neighbour = servers() / "other.example";
  for (const auto& d : {own, neighbour}) {
    fs::create_directories(d);
    std::ofstream(d / "client.key") << "k";
  }
  c.app.server_input = "files.example";
  c.app.login_error = "certificate mismatch";
  c.app.offer_cert_reset = true;
  c.app.reset_enrolled_certs_for_current_server();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(neighbour / "client.key"));
  EXPECT_FALSE(c.app.login_error);
  EXPECT_FALSE(c.app.offer_cert_reset);
  EXPECT_EQ(c.app.toasts.back().message, "Cleared old server certs — ready to re-enroll");

  // A folder the user chose is only forgotten, never deleted.
  c.app.certs_dir = neighbour.string();
  c.app.reset_enrolled_certs_for_current_server();
  EXPECT_TRUE(fs::exists(neighbour / "client.key"));
  EXPECT_EQ(c.app.certs_dir, "");

  // No folder at all is no error.
  c.app.reset_enrolled_certs_for_current_server();
  EXPECT_TRUE(fs::exists(neighbour / "client.key"));
}

TEST(SignIn, TheFolderPickerAnswersThroughAnEvent) {
  Controller c;
  c.app.prompt_certs_dir_dialog();
  EXPECT_EQ(c.log->take(), BackendCalls{call::PickCertsDir{}});
  c.queue(net::BackendEvent::CertsDirPicked{"/home/ana/certs"});
  c.app.process_backend_events();
  EXPECT_EQ(c.app.certs_dir, "/home/ana/certs");
}

}  // namespace
}  // namespace orvexa::app
