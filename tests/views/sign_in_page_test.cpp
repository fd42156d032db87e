// The sign-in page, drawn headless over the fake backend: typing into the form and clicking it
// as a user does, then checking the state and what reached the backend.

#include "app/settings_files.hpp"
#include "scratch_dir.hpp"
#include "tls/cert_bundle.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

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
using testing::ViewHarness;
namespace call = testing::call;

// Both are labels of the same button, which shows the second while a sign-in is under way. Items
// are found by their exact label, so the double space counts.
constexpr const char* kSignIn = "🔓  Sign In & Access Files";
constexpr const char* kBusy = "Authenticating over QUIC + mTLS...";

// Starts each test signed out, with a scratch home of its own, so folders made by one test are not
// seen by the next.
class SignInPage : public ::testing::Test {
 protected:
  SignInPage() {
    // Per-server certificate folders live in a scratch configuration folder.
    tls::set_user_folders({.home = [h = home.path()] { return std::optional(h); },
                           .config = [c = home / "config"] { return std::optional(c); }});
    // Set here so that the expected targets and login calls do not depend on the form's default
    // protocol.
    state_of(w.app()).form.protocol = "quic://";
    // The certificate checks and removals answer from the real (scratch) disk.
    w.log->run_local_work = true;
    // Draws the page once, so that tests can look up its items straight away.
    w.frame();
  }
  // The folder functions are global and would otherwise still point into this test's scratch
  // folder afterwards. The destructor's body runs before the members go, so they are reset while
  // that folder still exists.
  ~SignInPage() override { tls::set_user_folders({}); }

  // Types through the real fields, so any rewriting they do takes part. Tests that do not care
  // about that write to the form directly.
  void fill(const std::string& server, const std::string& user, const std::string& password) {
    w.type_into("##server", server);
    w.type_into("##username", user);
    w.type_into("##password", password);
  }

  // Declared before the harness, so it is built first and destroyed last: the harness does not
  // outlive the folder it works in.
  test_support::ScratchDir home;
  ViewHarness w{ViewHarness::Start::SignedOut};
};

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
    state_of(w.app()).form.protocol = "quic://";
    w.type_into("##server", c.typed);
    EXPECT_EQ(state_of(w.app()).form.protocol, c.protocol);
    EXPECT_EQ(state_of(w.app()).form.server_input, c.server);
  }
  // The field itself holds the rewritten text: typing on continues from it.
  state_of(w.app()).form.protocol = "quic://";
  w.type_into("##server", "HTTPS://host");
  w.type("/var");
  EXPECT_EQ(state_of(w.app()).form.protocol, "https://");
  EXPECT_EQ(state_of(w.app()).form.server_input, "host/var");
}

TEST_F(SignInPage, AChangeMadeElsewhereIsTakenIntoTheFieldBeingEdited) {
  // The folder field is drawn just while this section is open.
  state_of(w.app()).form.cert_options_open = true;
  w.frame();
  w.type_into("##certs_dir", "/typed");
  // The folder picker's answer arrives while the user is still in the field.
  state_of(w.app()).form.certs_dir = "/picked";
  w.frame();
  EXPECT_EQ(state_of(w.app()).form.certs_dir, "/picked") << "the field does not write its old text back";
  w.type("/more");
  // The new characters go at the end of the picked path, so both the field's text and its cursor
  // have followed the change.
  EXPECT_EQ(state_of(w.app()).form.certs_dir, "/picked/more");
}

TEST_F(SignInPage, ThePreviewShowsTheTargetWithTheTrimmedServerName) {
  state_of(w.app()).form.server_input = "10.0.0.5";
  state_of(w.app()).form.tls_server_name = "  files.example  ";
  w.frame();
  // No port was typed, so 4433 is filled in, and the blanks around the server name are dropped.
  EXPECT_TRUE(w.shows("Target: quic://10.0.0.5:4433  •  SNI: files.example"));

  state_of(w.app()).form.server_input = "10.0.0.5/srv/www";
  state_of(w.app()).form.tls_server_name.clear();
  w.frame();
  // The path after the host becomes the start folder. With the server name cleared, SNI falls back
  // to the host, without port or path.
  EXPECT_TRUE(w.shows("Target: quic://10.0.0.5:4433/srv/www  •  SNI: 10.0.0.5  •  Start: /srv/www"));

  // The bracket of the IPv6 address is never closed, so no target can be read from it and a
  // warning takes the preview's place.
  state_of(w.app()).form.server_input = "http://[::1";
  w.frame();
  EXPECT_TRUE(w.shows_starting("⚠ "));
  EXPECT_FALSE(w.shows_starting("Target: "));

  state_of(w.app()).form.server_input = "   ";  // an empty field shows neither
  w.frame();
  EXPECT_FALSE(w.shows_starting("⚠ "));
  EXPECT_FALSE(w.shows_starting("Target: "));
}

TEST_F(SignInPage, SignInStartsWithTheTrimmedFormAndThenWaits) {
  fill("  10.0.0.5  ", " alice ", " pass word ");
  w.click(kSignIn);
  // Server and user name lose their outer blanks, but the password goes out exactly as typed,
  // since blanks may be part of it.
  EXPECT_EQ(w.backend().take(),
            (BackendCalls{call::Login{"quic://", "10.0.0.5", "", std::nullopt, "alice", " pass word "}}));
  EXPECT_TRUE(state_of(w.app()).sign_in.connecting);

  const auto* busy = w.find(kBusy);
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(busy->enabled);
  // Both ways to submit are tried while the sign-in waits: the button and Enter.
  w.click(kBusy);
  w.key(app::key::Enter);
  EXPECT_TRUE(w.backend().take().empty()) << "no second attempt while one is in flight";
  // A waiting page asks to be drawn again after 250 ms, so it keeps moving without input.
  EXPECT_NE(std::find(w.ui.delays.begin(), w.ui.delays.end(), 250ms), w.ui.delays.end());
}

TEST_F(SignInPage, EnterInACredentialFieldSubmits) {
  state_of(w.app()).form.server_input = "10.0.0.5";
  state_of(w.app()).form.username = "alice";
  w.frame();
  w.type_into("##password", "secret");
  // The password field has the focus from the typing, and the button is never clicked.
  w.key(app::key::Enter);
  EXPECT_EQ(w.backend().take(), (BackendCalls{call::Login{"quic://", "10.0.0.5", "", std::nullopt, "alice", "secret"}}));
}

// As xdotool and a quick hand deliver them: every press and its release before one frame.
TEST_F(SignInPage, PressesReleasedBeforeTheNextFrameStillClickAndType) {
  using platform::Press;
  state_of(w.app()).form.server_input = "10.0.0.5";
  state_of(w.app()).form.username = "alice";
  w.frame();
  auto& input = w.ui.input;
  // Draws until the queued input is used up, which may take several frames, and then once more, so
  // that the effect of the last event is on the page.
  const auto drain = [&] {
    while (input.waiting()) w.frame();
    w.frame();
  };

  // The pointer jumps onto "Show" and clicks at once.
  const auto* show = w.find("Show");
  ASSERT_NE(show, nullptr);
  // A first position away from the button makes the second a real jump, with no frame drawn
  // between arriving and pressing.
  input.pointer_moved(3, 3);
  input.pointer_moved(show->centre().x, show->centre().y);
  input.button(0, Press::Down);
  input.button(0, Press::Up);
  drain();
  EXPECT_TRUE(w.app().state().form.show_password);

  w.click("##password");
  for (char c : std::string("pw")) {
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    const int code = std::toupper(static_cast<unsigned char>(c));  // GLFW's letter keys
    // Each letter arrives as press, character, release, all queued before a single frame. None may
    // be lost or change places, or the password would not be "pw".
    input.key(code, Press::Down);
    input.character(static_cast<char32_t>(c));
    input.key(code, Press::Up);
  }
  input.key(app::key::Enter, Press::Down);
  input.key(app::key::Enter, Press::Up);
  drain();
  EXPECT_EQ(w.backend().take(), (BackendCalls{call::Login{"quic://", "10.0.0.5", "", std::nullopt, "alice", "pw"}}));
}

TEST_F(SignInPage, ValidationErrorsShowInTheErrorBox) {
  struct Case {
    std::string server, user, password, error;
  };
  // Each case lacks one of the three entries. A server of blanks counts as missing, because it is
  // trimmed first.
  const std::vector<Case> cases = {
      {"   ", "alice", "pw", "Please enter a server IP address or URL."},
      {"10.0.0.5", "", "pw", "Please enter your server Linux username (e.g. tarnell)."},
      {"10.0.0.5", "alice", "", "Please enter your server account password."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // All three fields are set again in each round, so one case's gap does not carry over to the
    // next.
    state_of(w.app()).form.server_input = c.server;
    state_of(w.app()).form.username = c.user;
    state_of(w.app()).form.password = c.password;
    w.frame();
    w.click(kSignIn);
    EXPECT_EQ(state_of(w.app()).sign_in.login_error, c.error);
    EXPECT_TRUE(w.shows("login_error"));
    EXPECT_TRUE(w.backend().take().empty());
  }
}

TEST_F(SignInPage, TheLockoutCountsDownOnTheButtonAndInTheErrorBox) {
  auto& a = w.app();
  state_of(a).sign_in.login_error = "Too many failed attempts";
  state_of(a).sign_in.attempts_remaining = 0;
  // The harness's clock stands still until the test advances it, so 2400 ms stay 2400 ms however
  // long the frames take. They read as "2s".
  state_of(a).sign_in.lockout_until = w.clock.now() + 2400ms;
  auto delays = w.frame();
  EXPECT_NE(std::find(delays.begin(), delays.end(), 250ms), delays.end()) << "the count-down moves without input";
  ASSERT_NE(w.find("Locked (2s)"), nullptr);
  EXPECT_FALSE(w.find("Locked (2s)")->enabled);
  EXPECT_TRUE(w.shows("Brute-force protection active — retry in 2s"));

  w.clock.advance(2000ms);  // 0.4 s left: never shown as 0
  w.frame();
  EXPECT_TRUE(w.shows("Locked (1s)"));
  EXPECT_TRUE(w.shows("Brute-force protection active — retry in 1s"));
  w.click("Locked (1s)");
  EXPECT_TRUE(w.backend().take().empty());

  // The lockout still has 0.4 s to run here, so both states hold at once and the busy label has to
  // be chosen.
  state_of(a).sign_in.connecting = true;  // a sign-in in flight wins over the count-down
  w.frame();
  EXPECT_TRUE(w.shows(kBusy));
  state_of(a).sign_in.connecting = false;

  // 2000 + 500 ms is 100 ms past the end of the lockout, so the sign-in button is back.
  w.clock.advance(500ms);
  delays = w.frame();
  EXPECT_TRUE(w.find(kSignIn) && w.find(kSignIn)->enabled);
  EXPECT_FALSE(w.shows("Brute-force protection active — retry in 1s"));
  // With nothing left to count, the page asks for no further frames and can rest until there is
  // input.
  EXPECT_TRUE(delays.empty());
}

TEST_F(SignInPage, TheAttemptsLineShowsOnlyWithAnErrorAndAttemptsLeft) {
  struct Case {
    std::optional<std::string> error;
    std::optional<std::uint32_t> attempts;
    bool shown;
  };
  // The line needs an error and a count above zero together. Each of the other cases takes away
  // one of the two.
  const std::vector<Case> cases = {
      {"Invalid credentials", 2, true},
      {"Invalid credentials", 0, false},
      {"Invalid credentials", std::nullopt, false},
      {std::nullopt, 2, false},
  };
  for (const auto& c : cases) {
    state_of(w.app()).sign_in.login_error = c.error;
    state_of(w.app()).sign_in.attempts_remaining = c.attempts;
    w.frame();
    EXPECT_EQ(w.shows("2 attempt(s) remaining before temporary lockout"), c.shown);
  }
}

TEST_F(SignInPage, ARecentServerFillsTheFormAndTheCrossRemovesIt) {
  auto& a = w.app();
  state_of(a).sign_in.saved_profiles = {{"quic://", "one.example", "", "", "alice"},
                      {"https://", "two.example:8443", "tls.example", "/certs/two", "bob"}};
  state_of(a).form.password = "typed";
  state_of(a).sign_in.login_error = "old";
  ImGui::GetIO().DisplaySize = {1260, 1400};  // the whole card, once the certificate section opens
  w.frame();
  // The label is built from the profile: protocol, server, two spaces and the user in brackets.
  w.click("https://two.example:8443  (bob)");
  EXPECT_EQ(state_of(a).form.protocol, "https://");
  EXPECT_EQ(state_of(a).form.server_input, "two.example:8443");
  EXPECT_EQ(state_of(a).form.tls_server_name, "tls.example");
  EXPECT_EQ(state_of(a).form.certs_dir, "/certs/two");
  EXPECT_EQ(state_of(a).form.username, "bob");
  // The password was typed for whatever server was in the form before, so it must not stay for the
  // chosen one.
  EXPECT_TRUE(state_of(a).form.password.empty());
  EXPECT_FALSE(state_of(a).sign_in.login_error);

  w.click("× quic://one.example  (alice)");
  ASSERT_EQ(state_of(a).sign_in.saved_profiles.size(), 1u);
  EXPECT_EQ(state_of(a).sign_in.saved_profiles[0].server_input, "two.example:8443");
  EXPECT_EQ(state_of(a).form.username, "bob") << "removing does not touch the form";
  // The path is optional and is dereferenced in the next check, so the test stops here if there is
  // none.
  ASSERT_TRUE(app::profiles_file_path());
  EXPECT_EQ(app::read_profiles(*app::profiles_file_path()), state_of(a).sign_in.saved_profiles) << "the file is written at once";
}

TEST_F(SignInPage, TogglesFlipTheirFlags) {
  w.click("Show");
  EXPECT_TRUE(state_of(w.app()).form.show_password);
  EXPECT_TRUE(w.shows("Hide"));
  w.click("Hide");
  EXPECT_FALSE(state_of(w.app()).form.show_password);

  // The flag's starting value is not assumed. The test just asks that the click changes it.
  const bool remember = state_of(w.app()).form.remember_profile;
  w.click("Remember server & username");
  EXPECT_NE(state_of(w.app()).form.remember_profile, remember);

  w.click("cert_options");
  EXPECT_TRUE(state_of(w.app()).form.cert_options_open);
  // The field is drawn inside the section, so its presence stands for the section being open.
  EXPECT_TRUE(w.shows("##tls_server_name"));
  w.click("cert_options");
  EXPECT_FALSE(w.shows("##tls_server_name"));
}

TEST_F(SignInPage, TheCertificateSectionFollowsTheFolderInUse) {
  auto& a = w.app();
  state_of(a).form.server_input = "10.0.0.5";

  // A typed folder without a client identity opens the section by itself.
  state_of(a).form.certs_dir = (home / "mine").string();
  w.frame();
  EXPECT_TRUE(w.shows("✕ custom certs missing"));
  EXPECT_TRUE(w.shows("Auto"));
  EXPECT_FALSE(w.shows("Reset"));
  w.click("Browse...");
  // Browse just sends the request. No folder is answered here, so the typed one stays until Auto
  // clears it.
  EXPECT_EQ(w.backend().take(), BackendCalls{call::PickCertsDir{}});
  w.click("Auto");
  EXPECT_TRUE(state_of(a).form.certs_dir.empty());
  EXPECT_TRUE(w.shows("⚡ Auto-enroll on first login"));
  EXPECT_FALSE(w.shows("##certs_dir")) << "closed again once the typed folder is gone";

  // An enrolled automatic folder offers Reset, which removes it.
  const auto folder = a.effective_certs_dir_for_current_input().folder;
  std::filesystem::create_directories(folder);
  // Files holding a single "x" are enough to count as enrolled: the check is for the three files
  // being there, not for valid certificates.
  for (const char* f : {"ca.crt", "client.crt", "client.key"}) std::ofstream(folder / f) << "x";
  // Opening the section asks the disk again.
  w.click("cert_options");
  EXPECT_TRUE(w.shows("✓ mTLS enrolled"));
  EXPECT_FALSE(w.shows("Auto"));
  // Reset ends the folder's row inside the frame, at the edge where Browse... ends the field's.
  EXPECT_NEAR(w.item("Reset").rect.max.x, w.item("Browse...").rect.max.x, 1.0f);
  w.click("Reset");
  // The removal really happens, because the fixture lets the backend run its local work on the
  // scratch disk.
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(w.shows("⚡ Auto-enroll on first login"));
}

TEST_F(SignInPage, TheFooterLinkOpensTheAboutBox) {
  // Another dialog is already open, so the link has to replace it and not merely fill an empty
  // place.
  state_of(w.app()).overlays.modal = app::modal::Rename{};
  w.frame();
  w.frame();
  w.click("About & Credits");
  ASSERT_TRUE(state_of(w.app()).overlays.modal);
  EXPECT_TRUE(std::holds_alternative<app::modal::About>(*state_of(w.app()).overlays.modal));
}

}  // namespace
}  // namespace orvexa
