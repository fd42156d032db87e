// The sign-in page, drawn headless over the fake backend: typing into the form and clicking it
// as a user does, then checking the state and what reached the backend.

#include "app/settings_files.hpp"
#include "scratch_dir.hpp"
#include "tls/cert_bundle.hpp"
#include "ui_frames.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvexa {
namespace {

using namespace std::chrono_literals;
using testing::BackendCalls;
using testing::WindowFrames;
namespace call = testing::call;

// The tests find and click the sign-in button by its full label, so these strings must match what
// the page draws, character for character. The same button carries kBusy while a sign-in is in
// flight.
constexpr const char* kSignIn = "🔓  Sign In & Access Files";
constexpr const char* kBusy = "Authenticating over QUIC + mTLS...";

// Each test gets its own scratch home and its own window. The members are built before the
// constructor body runs, so the window already exists when the folders are redirected, and the
// destructor body puts the folders back before either member goes.
class SignInPage : public ::testing::Test {
 protected:
  // Both callbacks capture their path by value, so they hold no reference into the fixture and can
  // be called at any later time.
  SignInPage() {
    // Per-server certificate folders live in a scratch configuration folder.
    tls::set_user_folders({.home = [h = home.path()] { return std::optional(h); },
                           .config = [c = home / "config"] { return std::optional(c); }});
    // The protocol is set by hand so that the expected targets do not hang on a default. The frame
    // then draws the form once before a test looks for its fields.
    w.app().protocol = "quic://";
    w.frame();
  }
  // The folder callbacks are set through a free function and are not part of the window. Left in
  // place, they would still point later tests at this test's scratch folder.
  ~SignInPage() override { tls::set_user_folders({}); }

  // The texts go through the widgets exactly as given, blanks included, so trimming is left to the
  // page.
  void fill(const std::string& server, const std::string& user, const std::string& password) {
    w.type_into("##server", server);
    w.type_into("##username", user);
    w.type_into("##password", password);
  }

  // Declared before the window so that it is destroyed after it.
  test_support::ScratchDir home;
  WindowFrames w;
};

// A leading run of letters and digits before "://" is taken out of the server text, lower-cased
// and stored as the protocol. Anything else before "://" leaves both values as they were.
TEST_F(SignInPage, ASchemeTypedIntoTheServerFieldMovesToTheProtocol) {
  struct Case {
    std::string typed;
    std::string protocol;
    std::string server;
  };
  const std::vector<Case> cases = {
      {"SFTP://files.example", "sftp://", "files.example"},
      {"  Quic2://10.0.0.5:4433 ", "quic2://", "10.0.0.5:4433"},  // leading blanks go with the scheme
      {"://files.example", "quic://", "://files.example"},         // no scheme before it
      {"my-s://files.example", "quic://", "my-s://files.example"},  // not letters and digits only
      {"a b://files.example", "quic://", "a b://files.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The case before may have changed the protocol, and the rejected schemes are recognised by
    // this value staying put.
    w.app().protocol = "quic://";
    w.type_into("##server", c.typed);
    EXPECT_EQ(w.app().protocol, c.protocol);
    EXPECT_EQ(w.app().server_input, c.server);
  }
  // The field itself holds the rewritten text: typing on continues from it.
  w.app().protocol = "quic://";
  w.type_into("##server", "HTTPS://host");
  w.type("/var");
  EXPECT_EQ(w.app().protocol, "https://");
  EXPECT_EQ(w.app().server_input, "host/var");
}

TEST_F(SignInPage, AChangeMadeElsewhereIsTakenIntoTheFieldBeingEdited) {
  w.app().cert_options_open = true;
  w.frame();
  // The field keeps the focus after this call, which is the hard case: an active text field edits
  // a buffer of its own, apart from the application state.
  w.type_into("##certs_dir", "/typed");
  // The folder picker's answer arrives while the user is still in the field.
  w.app().certs_dir = "/picked";
  // In this frame the field has to notice that the state changed under it and load "/picked". The
  // typing that follows then shows that the buffer was replaced too, not just the state.
  w.frame();
  EXPECT_EQ(w.app().certs_dir, "/picked") << "the field does not write its old text back";
  w.type("/more");
  EXPECT_EQ(w.app().certs_dir, "/picked/more");
}

TEST_F(SignInPage, ThePreviewShowsTheTargetWithTheTrimmedServerName) {
  // No port is given, so the preview fills in 4433. The server name is trimmed for display only in
  // the preview line; the stored text is not checked here.
  w.app().server_input = "10.0.0.5";
  w.app().tls_server_name = "  files.example  ";
  w.frame();
  EXPECT_TRUE(w.shows("Target: quic://10.0.0.5:4433  •  SNI: files.example"));

  // A path after the host stays in the target, behind the added port, and is shown again as the
  // start folder. With no server name set, the SNI part falls back to the host.
  w.app().server_input = "10.0.0.5/srv/www";
  w.app().tls_server_name.clear();
  w.frame();
  EXPECT_TRUE(w.shows("Target: quic://10.0.0.5:4433/srv/www  •  SNI: 10.0.0.5  •  Start: /srv/www"));

  // The bracket of the IPv6 address is never closed, so there is no target to show and a warning
  // takes its place.
  w.app().server_input = "http://[::1";
  w.frame();
  EXPECT_TRUE(w.shows_starting("⚠ "));
  EXPECT_FALSE(w.shows_starting("Target: "));

  w.app().server_input = "   ";  // an empty field shows neither
  w.frame();
  EXPECT_FALSE(w.shows_starting("⚠ "));
  EXPECT_FALSE(w.shows_starting("Target: "));
}

TEST_F(SignInPage, SignInStartsWithTheTrimmedFormAndThenWaits) {
  // Server and user name lose their outer blanks, but the password must arrive unchanged, since a
  // blank can be part of it.
  fill("  10.0.0.5  ", " alice ", " pass word ");
  w.click(kSignIn);
  // Taking the calls also empties the record, so the later check sees just what was sent after
  // this point.
  EXPECT_EQ(w.backend().take(),
            (BackendCalls{call::Login{"quic://", "10.0.0.5", "", std::nullopt, "alice", " pass word "}}));
  EXPECT_TRUE(w.app().connecting);

  const auto* busy = w.find(kBusy);
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(busy->enabled);
  // The button and the Enter key are separate ways to submit, and both have to be held back while
  // connecting is set.
  w.click(kBusy);
  w.press(app::key::Enter);
  EXPECT_TRUE(w.backend().take().empty()) << "no second attempt while one is in flight";
  // The waiting page asks to be drawn again in 250 ms, so it goes on refreshing without any user
  // input.
  EXPECT_NE(std::find(w.ui().delays.begin(), w.ui().delays.end(), 250ms), w.ui().delays.end());
}

TEST_F(SignInPage, EnterInACredentialFieldSubmits) {
  w.app().server_input = "10.0.0.5";
  w.app().username = "alice";
  // Server and user name are put straight into the state, so a frame is drawn before typing to let
  // the fields pick them up.
  w.frame();
  w.type_into("##password", "secret");
  w.press(app::key::Enter);
  EXPECT_EQ(w.backend().take(), (BackendCalls{call::Login{"quic://", "10.0.0.5", "", std::nullopt, "alice", "secret"}}));
}

// Each case lacks a single value, so the order in which the checks run is not fixed by this test.
// A server of blanks alone counts as missing.
TEST_F(SignInPage, ValidationErrorsShowInTheErrorBox) {
  struct Case {
    std::string server, user, password, error;
  };
  const std::vector<Case> cases = {
      {"   ", "alice", "pw", "Please enter a server IP address or URL."},
      {"10.0.0.5", "", "pw", "Please enter your server Linux username (e.g. tarnell)."},
      {"10.0.0.5", "alice", "", "Please enter your server account password."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    w.app().server_input = c.server;
    w.app().username = c.user;
    w.app().password = c.password;
    w.frame();
    w.click(kSignIn);
    EXPECT_EQ(w.app().login_error, c.error);
    // This looks for the error box by its id; the wording was compared on the line before.
    EXPECT_TRUE(w.shows("login_error"));
    EXPECT_TRUE(w.backend().take().empty());
  }
}

TEST_F(SignInPage, TheLockoutCountsDownOnTheButtonAndInTheErrorBox) {
  auto& a = w.app();
  a.login_error = "Too many failed attempts";
  a.attempts_remaining = 0;
  // With 2.4 s left the label reads 2 s. The part below a second is dropped, but the number never
  // goes under 1 while the lockout lasts.
  a.lockout_until = w.clock().now() + 2400ms;
  auto delays = w.frame();
  EXPECT_NE(std::find(delays.begin(), delays.end(), 250ms), delays.end()) << "the count-down moves without input";
  // ImGui does not draw what follows "##", so the user sees "Locked (2s)". The lookup still needs
  // the full label, and that label changes with the count.
  ASSERT_NE(w.find("Locked (2s)##sign_in"), nullptr);
  EXPECT_FALSE(w.find("Locked (2s)##sign_in")->enabled);
  EXPECT_TRUE(w.shows("Brute-force protection active — retry in 2s"));

  w.clock().advance(2000ms);  // 0.4 s left: never shown as 0
  w.frame();
  EXPECT_TRUE(w.shows("Locked (1s)##sign_in"));
  EXPECT_TRUE(w.shows("Brute-force protection active — retry in 1s"));
  // The click has to go to the label of the current count, and being locked it must send nothing
  // to the backend.
  w.click("Locked (1s)##sign_in");
  EXPECT_TRUE(w.backend().take().empty());

  // With both states set at once, the button must show the sign-in in flight, even though 0.4 s of
  // lockout remain.
  a.connecting = true;  // a sign-in in flight wins over the count-down
  w.frame();
  EXPECT_TRUE(w.shows(kBusy));
  a.connecting = false;

  // The 0.4 s left run out here with 0.1 s to spare. The normal button is back and no redraw is
  // asked for, so an idle page stays idle.
  w.clock().advance(500ms);
  delays = w.frame();
  EXPECT_TRUE(w.find(kSignIn) && w.find(kSignIn)->enabled);
  EXPECT_FALSE(w.shows("Brute-force protection active — retry in 1s"));
  EXPECT_TRUE(delays.empty());
}

// The line needs an error, a known number of attempts and a number above zero. Each of the last
// three cases takes away one of these.
TEST_F(SignInPage, TheAttemptsLineShowsOnlyWithAnErrorAndAttemptsLeft) {
  struct Case {
    std::optional<std::string> error;
    std::optional<std::uint32_t> attempts;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"Invalid credentials", 2, true},
      {"Invalid credentials", 0, false},
      {"Invalid credentials", std::nullopt, false},
      {std::nullopt, 2, false},
  };
  for (const auto& c : cases) {
    w.app().login_error = c.error;
    w.app().attempts_remaining = c.attempts;
    w.frame();
    EXPECT_EQ(w.shows("2 attempt(s) remaining before temporary lockout"), c.shown);
  }
}

TEST_F(SignInPage, ARecentServerFillsTheFormAndTheCrossRemovesIt) {
  auto& a = w.app();
  // The values are protocol, server, TLS server name, certificate folder and user name, as the
  // checks after the click show. A profile has no password.
  a.saved_profiles = {{"quic://", "one.example", "", "", "alice"},
                      {"https://", "two.example:8443", "tls.example", "/certs/two", "bob"}};
  // Both leftovers belong to the earlier input, so choosing a profile has to clear them.
  a.password = "typed";
  a.login_error = "old";
  ImGui::GetIO().DisplaySize = {1260, 1400};  // the whole card, once the certificate section opens
  w.frame();
  // This entry names a certificate folder of its own, which opens the certificate section and
  // makes the card taller.
  w.click("https://two.example:8443  (bob)");
  EXPECT_EQ(a.protocol, "https://");
  EXPECT_EQ(a.server_input, "two.example:8443");
  EXPECT_EQ(a.tls_server_name, "tls.example");
  EXPECT_EQ(a.certs_dir, "/certs/two");
  EXPECT_EQ(a.username, "bob");
  EXPECT_TRUE(a.password.empty());
  EXPECT_FALSE(a.login_error);

  // The cross removes the first entry while the form holds the second, so a mix-up of the two
  // would show in the checks below.
  w.click("× quic://one.example  (alice)");
  ASSERT_EQ(a.saved_profiles.size(), 1u);
  EXPECT_EQ(a.saved_profiles[0].server_input, "two.example:8443");
  EXPECT_EQ(a.username, "bob") << "removing does not touch the form";
  // The path is optional and is dereferenced on the next line, so the test stops here if there is
  // none.
  ASSERT_TRUE(app::profiles_file_path());
  EXPECT_EQ(app::read_profiles(*app::profiles_file_path()), a.saved_profiles) << "the file is written at once";
}

TEST_F(SignInPage, TogglesFlipTheirFlags) {
  w.click("Show");
  EXPECT_TRUE(w.app().show_password);
  EXPECT_TRUE(w.shows("Hide"));
  w.click("Hide");
  EXPECT_FALSE(w.app().show_password);

  // Comparing with the value read beforehand keeps the test independent of the default.
  const bool remember = w.app().remember_profile;
  w.click("Remember server & username");
  EXPECT_NE(w.app().remember_profile, remember);

  // The section is judged by its flag and by a field that is drawn only while it is open.
  w.click("cert_options");
  EXPECT_TRUE(w.app().cert_options_open);
  EXPECT_TRUE(w.shows("##tls_server_name"));
  w.click("cert_options");
  EXPECT_FALSE(w.shows("##tls_server_name"));
}

TEST_F(SignInPage, TheCertificateSectionFollowsTheFolderInUse) {
  auto& a = w.app();
  a.server_input = "10.0.0.5";

  // A typed folder without a client identity opens the section by itself.
  a.certs_dir = (home / "mine").string();
  // The "mine" folder was never created, so no client identity can be found in it. "Auto" is
  // offered because a folder was typed, and "Reset" is not, because that is for the automatic
  // folder.
  w.frame();
  EXPECT_TRUE(w.shows("✕ custom certs missing"));
  EXPECT_TRUE(w.shows("Auto"));
  EXPECT_FALSE(w.shows("Reset"));
  // Browse only sends a request to the backend; the chosen folder arrives later as a change of
  // state.
  w.click("Browse...");
  EXPECT_EQ(w.backend().take(), BackendCalls{call::PickCertsDir{}});
  w.click("Auto");
  // Auto works by emptying the typed folder, after which the automatic folder for the current
  // server applies again.
  EXPECT_TRUE(a.certs_dir.empty());
  EXPECT_TRUE(w.shows("⚡ Auto-enroll on first login"));
  EXPECT_FALSE(w.shows("##certs_dir")) << "closed again once the typed folder is gone";

  // An enrolled automatic folder offers Reset, which removes it.
  const auto folder = a.effective_certs_dir_for_current_input().folder;
  std::filesystem::create_directories(folder);
  // The contents are not real certificates: for the enrolled status it is enough that the three
  // files are there.
  for (const char* f : {"ca.crt", "client.crt", "client.key"}) std::ofstream(folder / f) << "x";
  // An automatic folder does not open the section by itself, so the flag is set to bring the Reset
  // button into view.
  a.cert_options_open = true;
  w.frame();
  EXPECT_TRUE(w.shows("✓ mTLS enrolled"));
  EXPECT_FALSE(w.shows("Auto"));
  w.click("Reset");
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(w.shows("⚡ Auto-enroll on first login"));
}

TEST_F(SignInPage, TheFooterLinkOpensTheAboutBox) {
  // Starting with another box open shows that the link replaces it rather than waiting for it to
  // close.
  w.app().modal = app::modal::Rename{};
  w.frame();
  w.frame();
  w.click("About & Credits");
  ASSERT_TRUE(w.app().modal);
  EXPECT_TRUE(std::holds_alternative<app::modal::About>(*w.app().modal));
}

}  // namespace
}  // namespace orvexa
