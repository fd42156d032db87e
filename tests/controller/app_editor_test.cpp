/*
 * Drives the controller through the life of editor tabs: editing, saving, reloading, closing,
 * downloading, signing out and signing in again. The tests set the application state directly,
 * call the controller, then compare the backend calls in the log with the new state; answers from
 * the backend are queued as events and take effect in process_backend_events. An action that would
 * lose edits first opens a DiscardEdits dialog that records what to do next, and
 * discard_edits_and_continue then carries it out.
 */
#include "controller.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

namespace orvexa::app {
namespace {

using testing::Controller;
using Then = modal::DiscardEdits::Then;
namespace call = testing::call;

// Builds a loaded, unmodified tab. The text is copied into `text` before it is moved into
// `baseline`, and the size is read from the tab, because the parameter no longer holds the text by
// then.
EditorTab loaded_tab(std::string path, std::string name, std::string text) {
  EditorTab tab;
  tab.path = RemotePath(std::move(path));
  tab.name = std::move(name);
  tab.text = text;
  tab.baseline = std::move(text);
  tab.size = tab.text.size();
  return tab;
}

// The signed-in state is written directly instead of through a login event, so no sign-in calls
// stand in the log when a test starts.
struct SignedInWithTabs : Controller {
  SignedInWithTabs() {
    state_of(app).sign_in.logged_in = true;
    state_of(app).editors.tabs = {loaded_tab("/srv/a.rs", "a.rs", "fn a() {}"), loaded_tab("/srv/b.py", "b.py", "pass")};
    state_of(app).editors.active = RemotePath("/srv/a.rs");
  }
  // Looks the tab up anew on each call, so it stays right when the vector changes, as long as a.rs
  // is first. It throws once no tab is left.
  EditorTab& a() { return state_of(app).editors.tabs.at(0); }
};

TEST(EditorTabs, ModifiedOnlyWhenLoadedAndTheTextDiffers) {
  struct Case {
    bool loading;
    bool error;
    std::string text;
    bool modified;
    bool can_save;
  };
  // The first row shows that saving does not need a change: a loaded tab equal to its baseline can
  // be saved. In the last two rows the text differs, yet loading or an error rules out both
  // answers.
  const Case cases[] = {
      {false, false, "base", false, true}, {false, false, "base!", true, true},
      {true, false, "base!", false, false}, {false, true, "base!", false, false},
  };
  for (const auto& c : cases) {
    EditorTab tab = loaded_tab("/f", "f", "base");
    tab.loading = c.loading;
    if (c.error) tab.error = "Binary file (not valid UTF-8). Download it instead.";
    tab.text = c.text;
    EXPECT_EQ(tab.is_modified(), c.modified) << c.text << c.loading << c.error;
    EXPECT_EQ(tab.can_save(), c.can_save) << c.text << c.loading << c.error;
  }
}

TEST(EditorTabs, ASaveInFlightHoldsBackTheNextUntilItsAnswer) {
  SignedInWithTabs c;
  c.a().text = "fn a() { 1 }";
  c.app.save_editor_tab(RemotePath("/srv/a.rs"));
  c.a().text = "fn a() { 2 }";
  c.app.save_editor_tab(RemotePath("/srv/a.rs"));  // ignored: the first is still out
  EXPECT_EQ(c.log->take(), (testing::BackendCalls{call::SaveFileText{RemotePath("/srv/a.rs"), "fn a() { 1 }"}}));
  ASSERT_TRUE(c.a().saving);
  // `saving` holds the text that was sent, not a mere flag, because the tab's own text may have
  // moved on before the answer comes.
  EXPECT_EQ(*c.a().saving, "fn a() { 1 }");
  EXPECT_FALSE(c.a().can_save());

  // Another tab saves independently.
  c.app.save_editor_tab(RemotePath("/srv/b.py"));
  // The save in flight belongs to its tab, so the one for a.rs does not hold back b.py.
  EXPECT_EQ(c.log->take().size(), 1u);
}

TEST(EditorTabs, WithoutAConnectionASaveLeavesNothingInFlight) {
  SignedInWithTabs c;
  // Signed out, the controller still passes the save on but must not mark it as in flight. If it
  // did, the second save below would be ignored and the log would hold one call instead of two.
  state_of(c.app).sign_in.logged_in = false;
  c.app.save_editor_tab(RemotePath("/srv/a.rs"));
  EXPECT_FALSE(c.a().saving);
  c.app.save_editor_tab(RemotePath("/srv/a.rs"));
  EXPECT_EQ(c.log->take().size(), 2u);  // the backend decides; neither locks the tab
}

TEST(EditorTabs, ALoadingOrFailedTabIsNotSaved) {
  SignedInWithTabs c;
  c.a().loading = true;
  c.app.save_editor_tab(RemotePath("/srv/a.rs"));
  // Loading is cleared first, so the second attempt is stopped by the error alone.
  c.a().loading = false;
  c.a().error = "gone";
  c.app.save_editor_tab(RemotePath("/srv/a.rs"));
  EXPECT_TRUE(c.log->take().empty());
}

TEST(EditorTabs, ReloadAsksFirstWhenModifiedAndDiscardingGoesAhead) {
  SignedInWithTabs c;
  c.app.reload_editor(RemotePath("/srv/b.py"));  // unmodified: at once
  EXPECT_EQ(c.log->take(), (testing::BackendCalls{call::OpenFileForEdit{RemotePath("/srv/b.py"), EDIT_READ_LIMIT}}));
  EXPECT_TRUE(state_of(c.app).editors.tabs.at(1).loading);

  c.a().text += " // edit";
  c.app.reload_editor(RemotePath("/srv/a.rs"));
  EXPECT_TRUE(c.log->take().empty());
  EXPECT_FALSE(c.a().loading);
  ASSERT_TRUE(state_of(c.app).overlays.modal);
  // A copy, not a reference: the dialog is removed from the state when it is answered, and a
  // reference into it would dangle.
  const auto question = std::get<modal::DiscardEdits>(*state_of(c.app).overlays.modal);
  EXPECT_EQ(question.then, Then::Reload);
  EXPECT_EQ(question.names, std::vector<std::string>{"a.rs"});

  // Runs the action kept in `then`, here the reload that was held back. Until this point nothing
  // had been sent and the tab was not loading.
  c.app.discard_edits_and_continue();
  EXPECT_FALSE(state_of(c.app).overlays.modal);
  EXPECT_TRUE(c.a().loading);
  EXPECT_EQ(c.log->take(), (testing::BackendCalls{call::OpenFileForEdit{RemotePath("/srv/a.rs"), EDIT_READ_LIMIT}}));
}

TEST(EditorTabs, CloseAsksFirstOnlyForAModifiedTab) {
  SignedInWithTabs c;
  c.app.close_editor(RemotePath("/srv/b.py"));
  EXPECT_EQ(state_of(c.app).editors.tabs.size(), 1u);
  // Closing a tab that is not the active one leaves the active one as it was.
  EXPECT_EQ(state_of(c.app).editors.active, RemotePath("/srv/a.rs"));

  c.a().text = "changed";
  c.app.close_editor(RemotePath("/srv/a.rs"));
  ASSERT_EQ(state_of(c.app).editors.tabs.size(), 1u) << "a modified tab stays until the user says so";
  const auto question = std::get<modal::DiscardEdits>(*state_of(c.app).overlays.modal);
  EXPECT_EQ(question.then, Then::CloseTab);

  state_of(c.app).overlays.modal.reset();  // Cancel keeps the tab and its text
  EXPECT_EQ(c.a().text, "changed");

  // The edit is still there after the cancel, so closing has to ask again before there is a
  // question to answer.
  c.app.close_editor(RemotePath("/srv/a.rs"));
  c.app.discard_edits_and_continue();
  EXPECT_TRUE(state_of(c.app).editors.tabs.empty());
  // With the last tab gone there is nothing to be active, so `active` must be empty and not keep
  // the closed path.
  EXPECT_FALSE(state_of(c.app).editors.active);
}

TEST(EditorTabs, SignOutAsksFirstThenDropsTheTabsAndDisconnects) {
  SignedInWithTabs c;
  state_of(c.app).editors.tabs.at(1).text = "changed";
  c.app.sign_out();
  // Until the question is answered the session stays up and no disconnect is sent.
  EXPECT_TRUE(state_of(c.app).sign_in.logged_in);
  EXPECT_TRUE(c.log->take().empty());
  const auto question = std::get<modal::DiscardEdits>(*state_of(c.app).overlays.modal);
  EXPECT_EQ(question.then, Then::SignOut);
  // Names just the modified tab; a.rs is open too but has no edits to lose.
  EXPECT_EQ(question.names, std::vector<std::string>{"b.py"});

  c.app.discard_edits_and_continue();
  EXPECT_FALSE(state_of(c.app).sign_in.logged_in);
  EXPECT_TRUE(state_of(c.app).editors.tabs.empty());
  EXPECT_FALSE(state_of(c.app).overlays.modal);
  EXPECT_EQ(c.log->take(), (testing::BackendCalls{call::Disconnect{true}}));
}

// Signed in to srv.example:4433 with a modified tab, then the connection dropped: the
// sign-in page is shown with the tabs still open.
struct DroppedWithEditedTab : Controller {
  DroppedWithEditedTab() {
    state_of(app).sign_in.connecting = true;
    queue(net::BackendEvent::LoginSucceeded{"quic://srv.example:4433", "srv", "ana", "1.0", RemotePath("/home/ana"),
                                            RemotePath("/"), {}, std::nullopt, false});
    // Both events are handled in one pass and in this order, so the controller has recorded the
    // server before the connection drops. Later sign-ins are compared with that server.
    queue(net::BackendEvent::Disconnected{"Connection lost"});
    app.process_backend_events();
    // Drops the calls made by the sign-in, so a test sees its own calls alone.
    log->take();
    state_of(app).editors.tabs = {loaded_tab("/srv/a.rs", "a.rs", "fn a() {}")};
    state_of(app).editors.tabs[0].text = "fn a() { edited }";
    state_of(app).form.protocol = "quic://";
    state_of(app).form.username = "ana";
    // Set after the events because a successful sign-in empties the password field.
    state_of(app).form.password = "pw";
  }
};

TEST(EditorTabs, ASignInToAnotherServerAsksFirstAndGoesOnWhenTheEditsAreDiscarded) {
  struct Case {
    const char* server_input;
    bool asks;
  } cases[] = {
      {"other.example", true},
      {"srv.example:5000", true},  // another port is another server
      {"srv.example", false},      // the default port
      {"quic://srv.example:4433/var/log", false},
      {"ana@SRV.example:4433", false},
  };
  // The comparison goes by host and port. With 4433 as the default port, "srv.example" is the same
  // server, and a scheme, a path, a user name or capitals in the host make no difference.
  // "srv.example:5000" differs in its port and so asks.
  for (const auto& k : cases) {
    DroppedWithEditedTab c;
    state_of(c.app).form.server_input = k.server_input;
    c.app.attempt_login();
    if (!k.asks) {
      EXPECT_FALSE(state_of(c.app).overlays.modal) << k.server_input;
      EXPECT_TRUE(state_of(c.app).sign_in.connecting) << k.server_input;
      EXPECT_EQ(c.log->take().size(), 1u) << k.server_input;
      continue;
    }
    // While the question is open no sign-in may be under way, or the tabs could be dropped before
    // the user has answered.
    EXPECT_FALSE(state_of(c.app).sign_in.connecting) << k.server_input;
    EXPECT_TRUE(c.log->take().empty()) << k.server_input;
    ASSERT_TRUE(state_of(c.app).overlays.modal) << k.server_input;
    const auto question = std::get<modal::DiscardEdits>(*state_of(c.app).overlays.modal);
    EXPECT_EQ(question.then, Then::SignIn);
    EXPECT_EQ(question.names, std::vector<std::string>{"a.rs"});

    state_of(c.app).overlays.modal.reset();  // Cancel: nothing is sent, the text stays
    EXPECT_EQ(state_of(c.app).editors.tabs.at(0).text, "fn a() { edited }");

    // Cancelling forgot the held-back sign-in, so it is tried again, asks again, and this time is
    // let through.
    c.app.attempt_login();
    c.app.discard_edits_and_continue();
    EXPECT_FALSE(state_of(c.app).overlays.modal) << k.server_input;
    EXPECT_TRUE(state_of(c.app).sign_in.connecting) << k.server_input;
    const auto calls = c.log->take();
    ASSERT_EQ(calls.size(), 1u) << k.server_input;
    // The login carries the server text as typed, not a form normalised for the comparison.
    EXPECT_EQ(std::get<call::Login>(calls[0]).server_input, k.server_input);
  }
}

TEST(EditorTabs, TabsStayOpenWhenTheSameServerSignsInAgainAtAnotherFolder) {
  DroppedWithEditedTab c;
  state_of(c.app).sign_in.connecting = true;
  // The server text now ends in a path, unlike the one of the first sign-in. Comparing the two
  // strings whole would take this for another server and drop the edited tab.
  c.queue(net::BackendEvent::LoginSucceeded{"quic://srv.example:4433/var/log", "srv", "ana", "1.0",
                                            RemotePath("/home/ana"), RemotePath("/"), {}, RemotePath("/var/log"),
                                            false});
  c.app.process_backend_events();
  ASSERT_EQ(state_of(c.app).editors.tabs.size(), 1u);
  EXPECT_EQ(state_of(c.app).editors.tabs[0].text, "fn a() { edited }");
}

TEST(EditorTabs, DownloadRefusesANameThatIsNotAPlainFileName) {
  for (const char* name : {"..", "a/b", ""}) {
    SignedInWithTabs c;
    state_of(c.app).local.dir = "/home/u";
    // Only the display name is bad here; the remote path stays valid and a local folder is set, so
    // the refusal can come from nothing but the name.
    c.a().name = name;
    c.app.download_editor_file(RemotePath("/srv/a.rs"));
    EXPECT_TRUE(state_of(c.app).transfers.items.empty()) << name;
    ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 1u) << name;
    EXPECT_EQ(state_of(c.app).overlays.toasts[0].kind, ToastKind::Error);
    EXPECT_TRUE(c.log->take().empty());
  }
}

}  // namespace
}  // namespace orvexa::app

namespace orvexa::app {
namespace {

TEST(EditorTabs, TheSaveAnswerSetsTheSentTextAsBaselineAndFreesSave) {
  testing::Controller c;
  state_of(c.app).sign_in.logged_in = true;
  EditorTab tab;
  tab.path = RemotePath("/srv/a.rs");
  tab.text = tab.baseline = "v0";
  // Two copies of one tab, the second then given its own path, since tabs are found by path.
  state_of(c.app).editors.tabs = {tab, tab};
  state_of(c.app).editors.tabs[1].path = RemotePath("/srv/b.rs");
  // A reference into the vector; it holds because no tab is added or closed below.
  EditorTab& a = state_of(c.app).editors.tabs[0];
  a.text = "v1";
  c.app.save_editor_tab(a.path);
  a.text = "v2";  // typed while the save was out
  c.queue(net::BackendEvent::FileSaved{a.path, 2});
  c.app.process_backend_events();
  // The baseline becomes the text that was sent, "v1", not the current "v2". Taking the current
  // text would show the later typing as saved, although it never reached the server.
  EXPECT_EQ(a.baseline, "v1");
  EXPECT_EQ(a.size, 2u);
  EXPECT_TRUE(a.is_modified());
  EXPECT_TRUE(a.can_save());

  // A failed save frees Save too; other errors do not.
  c.app.save_editor_tab(a.path);
  // This error and the one below differ in nothing but their message, so the wording decides
  // whether the save is over. Changing the "Save failed" text where it is produced would leave the
  // tab locked.
  c.queue(net::BackendEvent::Error{"Delete failed: gone"});
  c.app.process_backend_events();
  EXPECT_FALSE(a.can_save());
  c.queue(net::BackendEvent::Error{"Save failed: connection lost"});
  c.app.process_backend_events();
  EXPECT_TRUE(a.can_save());
}

}  // namespace
}  // namespace orvexa::app
