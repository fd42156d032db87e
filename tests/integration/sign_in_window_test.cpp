// A newcomer signs in from the window: headless frames of the real views over the real backend,
// against the test server on loopback. The first sign-in asks to trust the server's
// certificate and enrolls; the second, with the same certificate folder, goes straight in.

#include "harness.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace orvexa::integration {
namespace {

constexpr const char* kSignIn = "🔓  Sign In & Access Files";
constexpr const char* kTrust = "✓ Trust & Enroll Device";

// A failed create is thrown with its full error text, so the result is only dereferenced when it
// holds a backend.
std::unique_ptr<net::Backend> real_backend() {
  auto made = net::RemoteBackend::create();
  if (!made) throw std::runtime_error(made.error().full());
  return std::move(*made);
}

// Exact name match against the current remote listing; an empty listing gives false, so this can
// be polled while entries are still on their way.
bool lists(const app::OrvexaApp& app, const std::string& name) {
  return std::any_of(state_of(app).remote.entries.begin(), state_of(app).remote.entries.end(),
                     [&](const protocol::FileEntry& e) { return e.name == name; });
}

// Returns right after the click without waiting for an outcome, so callers poll the app state with
// frames_until.
void type_sign_in(testing::ViewHarness& w, const Harness& h) {
  w.frame();
  w.type_into("##server", h.address());
  w.type_into("##username", Harness::kUser);
  w.type_into("##password", Harness::kPassword);
  w.click(kSignIn);
}

TEST(SignInWindow, FirstSignInTrustsAndEnrollsThenTheNextGoesStraightIn) {
  Harness h;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anyone signs in.
  std::ofstream(h.served_folder() / "hello.txt") << "hello";

  {
    // The inner scope destroys this window and its backend before the second is built; only what
    // `h` holds carries over.
    testing::ViewHarness w(real_backend());
    type_sign_in(w, h);
    ASSERT_TRUE(w.frames_until([&] {
      return state_of(w.app()).overlays.modal && std::holds_alternative<app::modal::TrustServer>(*state_of(w.app()).overlays.modal);
    })) << state_of(w.app()).sign_in.login_error.value_or("no trust dialog");
    // A reference into the app's open modal, so it is read only before the click that answers the
    // dialog.
    const auto& trust = std::get<app::modal::TrustServer>(*state_of(w.app()).overlays.modal);
    EXPECT_EQ(trust.fingerprint, h.server_fingerprint());
    EXPECT_EQ(trust.certs_dir, h.client_certs_dir());
    w.frame();
    EXPECT_TRUE(w.shows(trust.fingerprint)) << "the dialog shows the server's real fingerprint";

    w.click(kTrust);
    ASSERT_TRUE(w.frames_until([&] { return state_of(w.app()).sign_in.logged_in; })) << state_of(w.app()).sign_in.login_error.value_or("not signed in");
    ASSERT_TRUE(w.frames_until([&] { return lists(w.app(), "hello.txt"); })) << "the served folder is listed";
    EXPECT_EQ(state_of(w.app()).session.signed_in_user, Harness::kUser);
  }

  testing::ViewHarness again(real_backend());
  type_sign_in(again, h);
  bool asked_to_trust = false;
  ASSERT_TRUE(again.frames_until([&] {
    // Accumulated over every poll and updated before the sign-in check, so a dialog that shows up
    // and is gone by the end still counts.
    asked_to_trust |= state_of(again.app()).overlays.modal && std::holds_alternative<app::modal::TrustServer>(*state_of(again.app()).overlays.modal);
    return state_of(again.app()).sign_in.logged_in;
  })) << state_of(again.app()).sign_in.login_error.value_or("not signed in");
  EXPECT_FALSE(asked_to_trust) << "an enrolled device signs in with its certificate alone";
  EXPECT_TRUE(again.frames_until([&] { return lists(again.app(), "hello.txt"); }));
}

}  // namespace
}  // namespace orvexa::integration
