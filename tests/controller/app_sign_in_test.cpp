/*
 * Exercises the sign-in form, the choice and reset of the certificate folder, and the folder
 * picker through a Controller, which holds the app together with a clock and a log of backend
 * calls. The tests write the form through state_of, call the app, then compare the state and the
 * logged calls. Work done on the backend's side comes back as events, so its results show up after
 * process_backend_events. The certificate tests also redirect the process-wide user folders to a
 * scratch folder while they run.
 */
#include "controller.hpp"
#include "scratch_dir.hpp"

#include "tls/cert_bundle.hpp"
#include "app_state.hpp"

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

// The spaces around the server and the user are there to be trimmed, while those around the
// password must survive. Tests then change single fields of a form that would otherwise sign in.
void fill_form(OrvexaApp& app) {
  state_of(app).form.protocol = "quic://";
  state_of(app).form.server_input = " 10.0.0.5:4433 ";
  state_of(app).form.tls_server_name = "";
  state_of(app).form.certs_dir = "";
  state_of(app).form.username = " ana ";
  state_of(app).form.password = " pw ";
}

// Two cases break a later field as well: the lockout one empties the server and the server one
// empties the user. Their messages therefore prove the order lockout, server, user.
TEST(SignIn, TheFormIsCheckedInOrderAndTheFirstProblemIsShown) {
  struct Case {
    const char* name;
    std::function<void(Controller&)> change;
    std::optional<std::string> error;  // none: the sign-in starts
  } cases[] = {
      {"complete form", [](Controller&) {}, std::nullopt},
      {"locked out, 2.5 s left",
       [](Controller& c) {
         // The wait is cut to whole seconds with a floor of one: 2500 ms left reads 2s, while 300
         // ms would give 0 and reads 1s. A lockout that ends exactly now no longer blocks.
         state_of(c.app).sign_in.lockout_until = c.clock.now() + 2500ms;
         state_of(c.app).form.server_input = "";
       },
       "Login temporarily locked due to failed attempts. Retry in 2s."},
      {"locked out, under a second left", [](Controller& c) { state_of(c.app).sign_in.lockout_until = c.clock.now() + 300ms; },
       "Login temporarily locked due to failed attempts. Retry in 1s."},
      {"lockout over", [](Controller& c) { state_of(c.app).sign_in.lockout_until = c.clock.now(); }, std::nullopt},
      {"no server",
       [](Controller& c) {
         state_of(c.app).form.server_input = " \t ";
         state_of(c.app).form.username = "";
       },
       "Please enter a server IP address or URL."},
      {"no user", [](Controller& c) { state_of(c.app).form.username = "  "; },
       "Please enter your server Linux username (e.g. tarnell)."},
      {"no password", [](Controller& c) { state_of(c.app).form.password = ""; }, "Please enter your server account password."},
      {"a password of spaces is a password", [](Controller& c) { state_of(c.app).form.password = "   "; }, std::nullopt},
  };
  for (const auto& k : cases) {
    Controller c;
    fill_form(c.app);
    // Leftovers of an earlier attempt. A sign-in that starts must clear both, whereas a failed
    // check replaces the error and leaves the reset offer standing.
    state_of(c.app).sign_in.login_error = "earlier";
    state_of(c.app).sign_in.offer_cert_reset = true;
    k.change(c);
    c.app.attempt_login();
    EXPECT_EQ(state_of(c.app).sign_in.login_error, k.error) << k.name;
    EXPECT_EQ(state_of(c.app).sign_in.connecting, !k.error) << k.name;
    EXPECT_EQ(state_of(c.app).sign_in.offer_cert_reset, bool(k.error)) << k.name;
    EXPECT_EQ(c.log->take().size(), k.error ? 0u : 1u) << k.name;
  }
}

TEST(SignIn, StartsTheBackendWithTrimmedFieldsAndThePasswordAsTyped) {
  Controller c;
  fill_form(c.app);
  state_of(c.app).form.protocol = " quic:// ";
  state_of(c.app).form.tls_server_name = " sni.example ";
  state_of(c.app).form.certs_dir = " /opt/certs ";
  c.app.attempt_login();
  EXPECT_EQ(c.log->take(),
            (BackendCalls{call::Login{"quic://", "10.0.0.5:4433", "sni.example", fs::path("/opt/certs"), "ana", " pw "}}));

  // A second attempt while the first is in flight changes nothing.
  state_of(c.app).sign_in.login_error = "x";
  // The log was emptied by take above, so a call found now could come only from this second
  // attempt. A start would also have cleared the "x".
  c.app.attempt_login();
  EXPECT_TRUE(c.log->calls.empty());
  EXPECT_EQ(state_of(c.app).sign_in.login_error, "x");
}

TEST(SignIn, TheUserNameOfTheAddressFillsAnEmptyUserField) {
  Controller c;
  fill_form(c.app);
  state_of(c.app).form.server_input = "bob@10.0.0.5";
  state_of(c.app).form.username = "";
  c.app.attempt_login();
  // The name found in the address is written back to the form as well as sent to the backend.
  EXPECT_EQ(state_of(c.app).form.username, "bob");
  ASSERT_EQ(c.log->calls.size(), 1u);
  EXPECT_EQ(std::get<call::Login>(c.log->calls[0]).username, "bob");
}

TEST(SignIn, AnAddressThatDoesNotParseShowsItsWholeError) {
  Controller c;
  fill_form(c.app);
  state_of(c.app).form.server_input = "quic://[::1";
  c.app.attempt_login();
  ASSERT_TRUE(state_of(c.app).sign_in.login_error);
  // The typed address has colons but none followed by a space, so a match must come from the
  // message itself and not from an echo of the input.
  EXPECT_NE(state_of(c.app).sign_in.login_error->find(": "), std::string::npos) << *state_of(c.app).sign_in.login_error;
  EXPECT_FALSE(state_of(c.app).sign_in.connecting);
}

// The controller is built before SetUp redirects the folders, so the app has to look them up when
// a method is called, not when it is constructed.
class CertFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    tls::set_user_folders({[] { return std::optional<fs::path>(); }, [this] { return std::optional(config.path()); }});
  }
  // The lambda given in SetUp holds this fixture, so it must be replaced before the fixture and
  // its scratch folder are destroyed.
  void TearDown() override {
    tls::set_user_folders({[] { return std::optional<fs::path>(); }, [] { return std::optional<fs::path>(); }});
  }
  fs::path servers() const { return config / "sorvani-explorer" / "servers"; }

  test_support::ScratchDir config;
  Controller c;
};

TEST_F(CertFolders, TheTypedFolderWinsOverThePerServerOne) {
  state_of(c.app).form.protocol = "quic://";
  state_of(c.app).form.server_input = "Files.Example:4433";
  // The host is lower-cased and the port dropped before the folder is picked, so
  // Files.Example:4433 and files.example share one. The flag is true when the folder was typed.
  EXPECT_EQ(c.app.effective_certs_dir_for_current_input(),
            (CertsDirChoice{tls::server_certs_dir_for_host("files.example"), false}));
  EXPECT_EQ(c.app.effective_certs_dir_for_current_input().folder.parent_path(), servers());
  state_of(c.app).form.certs_dir = " /opt/mine ";
  EXPECT_EQ(c.app.effective_certs_dir_for_current_input(), (CertsDirChoice{"/opt/mine", true}));
}

TEST_F(CertFolders, ResetDeletesOnlyTheServersOwnFolder) {
  const fs::path own = tls::server_certs_dir_for_host("files.example");
  const fs::path neighbour = servers() / "other.example";
  // Both folders get a file, so a reset that removed their common parent would be noticed.
  for (const auto& d : {own, neighbour}) {
    fs::create_directories(d);
    std::ofstream(d / "client.key") << "k";
  }
  state_of(c.app).form.server_input = "files.example";
  state_of(c.app).sign_in.login_error = "certificate mismatch";
  state_of(c.app).sign_in.offer_cert_reset = true;
  // Lets the log carry out the disk work handed to it, so that the folder really goes.
  c.log->run_local_work = true;
  c.app.reset_enrolled_certs_for_current_server();
  // The folder goes on the backend's side; the toast says so when it has gone.
  EXPECT_FALSE(state_of(c.app).sign_in.login_error);
  c.app.process_backend_events();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(neighbour / "client.key"));
  EXPECT_FALSE(state_of(c.app).sign_in.login_error);
  EXPECT_FALSE(state_of(c.app).sign_in.offer_cert_reset);
  EXPECT_EQ(state_of(c.app).overlays.toasts.back().message, "Cleared old server certs — ready to re-enroll");

  // A folder the user chose is only forgotten, never deleted.
  state_of(c.app).form.certs_dir = neighbour.string();
  c.app.reset_enrolled_certs_for_current_server();
  c.app.process_backend_events();
  EXPECT_TRUE(fs::exists(neighbour / "client.key"));
  // With the field empty again, the next reset falls back to the server's own folder, which the
  // first reset already deleted.
  EXPECT_EQ(state_of(c.app).form.certs_dir, "");

  // No folder at all is no error.
  c.app.reset_enrolled_certs_for_current_server();
  c.app.process_backend_events();
  EXPECT_TRUE(fs::exists(neighbour / "client.key"));
}

TEST(SignIn, TheFolderPickerAnswersThroughAnEvent) {
  Controller c;
  c.app.prompt_certs_dir_dialog();
  EXPECT_EQ(c.log->take(), BackendCalls{call::PickCertsDir{}});
  // The prompt just sends a request; this event plays the backend's answer, and the field is
  // filled when events are processed.
  c.queue(net::BackendEvent::CertsDirPicked{"/home/ana/certs"});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).form.certs_dir, "/home/ana/certs");
}

}  // namespace
}  // namespace orvexa::app
