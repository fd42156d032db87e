/*
 * Feeds backend events to the controller and checks the state and the backend calls that follow,
 * from signing in and listing folders to searches, watches, editors, dialogs, transfers and
 * finished operations. Tests queue events, run process_backend_events and take the logged calls; a
 * clock that the tests move by hand drives lockouts, toasts and refresh intervals. Much of this is
 * about late answers: listings are matched by the id of their request, searches by their text, and
 * an answer nobody waits for must change nothing. Most tests start from sign_in, which clears the
 * log.
 */
#include "controller.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <tuple>

namespace orvexa::app {
namespace {

using namespace std::chrono_literals;
using testing::BackendCalls;
using testing::Controller;
using testing::entry;
namespace call = testing::call;
using Event = net::BackendEvent;
using protocol::EntryKind;
using protocol::WatchEvent;

// The defaults describe one server whose root is "/", with home /home/ana, no typed path and no
// new enrolment. Tests change single fields of the result for other cases.
Event::LoginSucceeded success(std::string server = "srv.example:4433", RemotePath root = RemotePath("/")) {
  return {std::move(server), "srv", "ana", "1.0", RemotePath("/home/ana"), std::move(root), {}, std::nullopt, false};
}

// Signed in at /home/ana with `entries` shown, nothing in flight, the calls forgotten.
void sign_in(Controller& c, std::vector<FileEntry> entries = {}) {
  state_of(c.app).sign_in.connecting = true;
  c.queue(success());
  // The success must be handled before the listing is answered, because handling it is what sends
  // the request for /home/ana. An answer that matches no request would be dropped.
  c.app.process_backend_events();
  c.answer_listing(RemotePath("/home/ana"), std::move(entries));
  // Marks the watch on /home/ana as running; without it the next listing of that folder would send
  // WatchDir again and add a call to the tests' logs.
  c.queue(Event::WatchStarted{RemotePath("/home/ana")});
  c.app.process_backend_events();
  c.log->take();
}

TEST(Controller, StartsSignedOutWithNothingRequested) {
  Controller c;
  EXPECT_FALSE(state_of(c.app).sign_in.logged_in);
  EXPECT_EQ(state_of(c.app).watch.last_refresh, c.clock.now());
  EXPECT_EQ(state_of(c.app).view.active_pane, PaneSide::Remote);
  EXPECT_TRUE(c.log->calls.empty());
}

TEST(Controller, AfterStepsEndTheLockoutAndExpireToastsByTheClock) {
  Controller c;
  // The lockout ends 2 s after the start. The first check, at 1 s, finds it still in place; the
  // second, at exactly 2 s, finds it gone, and the error text with it.
  state_of(c.app).sign_in.lockout_until = c.clock.now() + 2s;
  state_of(c.app).sign_in.login_error = "locked";
  c.app.push_toast("old", ToastKind::Info);
  c.clock.advance(1s);
  c.app.push_toast("new", ToastKind::Error);

  c.app.process_backend_events();
  EXPECT_TRUE(state_of(c.app).sign_in.lockout_until);
  EXPECT_EQ(state_of(c.app).overlays.toasts.size(), 2u);

  c.clock.advance(1s);  // the lockout's end is inside it
  c.app.process_backend_events();
  EXPECT_FALSE(state_of(c.app).sign_in.lockout_until);
  EXPECT_FALSE(state_of(c.app).sign_in.login_error);

  c.clock.advance(3s);  // the first toast is 5 s old now, the second 4 s
  c.app.process_backend_events();
  ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 1u);
  EXPECT_EQ(state_of(c.app).overlays.toasts[0].message, "new");
}

TEST(SignInEvents, SuccessSignsInListsTheTreeAndOpensTheFirstFolder) {
  struct Case {
    const char* name;
    Event::LoginSucceeded event;
    std::vector<std::string> bookmark_labels;
    std::string toast;
    RemotePath first_folder;
  };
  // The typed path replaces the home folder as the first folder opened, and the enrolment flag
  // changes the toast. The bookmarks still start with Home.
  auto enrolled = success();
  enrolled.just_enrolled = true;
  enrolled.initial_path = RemotePath("/var/log");
  // The fixed bookmarks /etc, /var/www and /tmp are offered when the root is "/". With /srv as the
  // root they are left out, as they lie outside it.
  const Case cases[] = {
      {"root is /", success(), {"Home (ana)", "Root (/)", "/etc", "/var/www", "/tmp", "mine"},
       "Signed in as ana@srv (srv.example:4433)", RemotePath("/home/ana")},
      {"another root", success("srv.example:4433", RemotePath("/srv")), {"Home (ana)", "Root (/srv)", "mine"},
       "Signed in as ana@srv (srv.example:4433)", RemotePath("/home/ana")},
      {"just enrolled, typed path", enrolled, {"Home (ana)", "Root (/)", "/etc", "/var/www", "/tmp", "mine"},
       "Device enrolled with mTLS & signed in as ana@srv", RemotePath("/var/log")},
  };
  for (const auto& k : cases) {
    Controller c;
    state_of(c.app).sign_in.connecting = true;
    state_of(c.app).form.password = "secret";
    state_of(c.app).sign_in.login_error = "old";
    // Already past, so it does not stand in the way of the sign-in, which has stale values to
    // clear: the error, the dialog, the tree and the password.
    state_of(c.app).sign_in.lockout_until = c.clock.now() - 1s;
    state_of(c.app).view.show_hidden = true;
    state_of(c.app).overlays.modal = modal::TrustServer{};
    // The flag tells the two kinds apart: the fixed bookmark of the last session is replaced by
    // the new set, and the user's own is kept and moves to the end.
    state_of(c.app).bookmarks = {{"old fixed", RemotePath("/x"), true}, {"mine", RemotePath("/data"), false}};
    state_of(c.app).tree.children[RemotePath("/old")] = {};
    c.queue(k.event);
    c.app.process_backend_events();

    EXPECT_TRUE(state_of(c.app).sign_in.logged_in) << k.name;
    EXPECT_FALSE(state_of(c.app).sign_in.connecting) << k.name;
    EXPECT_EQ(state_of(c.app).form.password, "") << k.name;
    EXPECT_FALSE(state_of(c.app).sign_in.login_error) << k.name;
    EXPECT_FALSE(state_of(c.app).overlays.modal) << k.name;
    EXPECT_TRUE(state_of(c.app).remote.nav_loading) << k.name;
    EXPECT_EQ(state_of(c.app).tree.expanded, std::set<RemotePath>{k.event.root_dir}) << k.name;
    EXPECT_TRUE(state_of(c.app).tree.children.empty()) << k.name;
    std::vector<std::string> labels;
    for (const auto& b : state_of(c.app).bookmarks) labels.push_back(b.label);
    EXPECT_EQ(labels, k.bookmark_labels) << k.name;
    ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 1u) << k.name;
    EXPECT_EQ(state_of(c.app).overlays.toasts[0].message, k.toast) << k.name;
    // The tree's root always without hidden items; the first folder with them as asked; the
    // local pane listed again.
    const BackendCalls want{call::ListDir{k.event.root_dir, false, k.event.root_dir},
                            call::FetchDiskUsage{k.first_folder}, call::ListDir{k.first_folder, true, std::nullopt},
                            call::ListLocalDir{state_of(c.app).local.dir, true}};
    // The lists are compared in order, so this also fixes the sequence: tree root, disk usage,
    // first folder, local pane.
    EXPECT_EQ(c.log->take(), want) << k.name;
  }
}

TEST(SignInEvents, TheTreeRootLoadsFromTheSignInOn) {
  Controller c;
  state_of(c.app).sign_in.connecting = true;
  state_of(c.app).tree.loading = {RemotePath("/stale")};
  c.queue(success());
  c.app.process_backend_events();
  // The root counts as loading as soon as its listing is requested, and the leftover node is gone.
  // No answer to /stale would come in this session to end its loading.
  EXPECT_EQ(state_of(c.app).tree.loading, std::set<RemotePath>{RemotePath("/")});
}

TEST(SignInEvents, WhatBelongsToAServerIsForgottenOnlyWhenTheServerChanges) {
  for (const auto& [server, kept] : {std::pair{"srv.example:4433", true}, std::pair{"other.example:4433", false}}) {
    Controller c;
    sign_in(c);
    state_of(c.app).clipboard = Clipboard{{{RemotePath("/home/ana/a"), false}}, PaneSide::Remote, false};
    EditorTab tab;
    tab.path = RemotePath("/home/ana/a");
    state_of(c.app).editors.tabs.push_back(tab);
    state_of(c.app).remote.back = {RemotePath("/tmp")};
    // The disconnect itself must keep these things, since it cannot know which server comes next.
    // The choice is made at the next success, by comparing the servers.
    c.queue(Event::Disconnected{"Signed out"});
    c.app.process_backend_events();
    state_of(c.app).sign_in.connecting = true;
    c.queue(success(server));
    c.app.process_backend_events();
    EXPECT_EQ(state_of(c.app).clipboard.has_value(), kept) << server;
    EXPECT_EQ(state_of(c.app).editors.tabs.size(), kept ? 1u : 0u) << server;
    // Exactly one entry when kept: the old /tmp. Opening the first folder after a sign-in adds no
    // step to the history.
    EXPECT_EQ(state_of(c.app).remote.back.size(), kept ? 1u : 0u) << server;
  }
}

TEST(SignInEvents, FailureShowsTheMessageAndALockoutThatSaturates) {
  // Adding this many seconds to the current time would overflow the clock's type, so the lockout
  // has to be capped at the latest time point.
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::optional<std::uint64_t> retry_after;
    std::optional<Clock::duration> lockout_from_now;  // none: left as it was
  } cases[] = {{std::nullopt, std::nullopt}, {30, 30s}, {huge, Clock::time_point::max() - Clock::time_point{}}};
  for (const auto& k : cases) {
    Controller c;
    state_of(c.app).sign_in.connecting = true;
    c.queue(Event::LoginFailed{k.retry_after, "Invalid credentials", 2, true});
    c.app.process_backend_events();
    EXPECT_FALSE(state_of(c.app).sign_in.connecting);
    EXPECT_FALSE(state_of(c.app).sign_in.logged_in);
    EXPECT_EQ(state_of(c.app).sign_in.login_error, "Invalid credentials");
    EXPECT_TRUE(state_of(c.app).sign_in.offer_cert_reset);
    EXPECT_EQ(state_of(c.app).sign_in.attempts_remaining, 2u);
    if (!k.lockout_from_now) {
      EXPECT_FALSE(state_of(c.app).sign_in.lockout_until);
    } else if (k.retry_after == huge) {
      // For the huge value the duration in the table merely marks that a lockout is expected; the
      // end itself must be exactly the maximum.
      EXPECT_EQ(state_of(c.app).sign_in.lockout_until, Clock::time_point::max());
    } else {
      EXPECT_EQ(state_of(c.app).sign_in.lockout_until, c.clock.now() + *k.lockout_from_now);
    }
  }
}

TEST(SignInEvents, LateFailuresOfAnEarlierSignInChangeNothing) {
  Controller c;
  sign_in(c);
  // No sign-in is in flight any more, so this belongs to an attempt that is over. Its 60 s must
  // not lock out a user who is signed in.
  c.queue(Event::LoginFailed{60, "timed out", std::nullopt, false});
  c.app.process_backend_events();
  EXPECT_TRUE(state_of(c.app).sign_in.logged_in);
  EXPECT_FALSE(state_of(c.app).sign_in.login_error);
  EXPECT_FALSE(state_of(c.app).sign_in.lockout_until);

  // A sign-in in flight is not ended by an Error, which only other work sends.
  Controller d;
  state_of(d.app).sign_in.connecting = true;
  d.queue(Event::Error{"Listing failed: gone"});
  d.app.process_backend_events();
  EXPECT_TRUE(state_of(d.app).sign_in.connecting);
  ASSERT_EQ(state_of(d.app).overlays.toasts.size(), 1u);
  EXPECT_EQ(state_of(d.app).overlays.toasts[0].kind, ToastKind::Error);
}

TEST(SignInEvents, TrustPromptOpensTheDialogAndDisconnectClearsTheListing) {
  Controller c;
  state_of(c.app).sign_in.connecting = true;
  c.queue(Event::FingerprintPrompt{"srv:4433", "srv", "/certs/srv", "SHA256:abc"});
  c.app.process_backend_events();
  // The attempt stops at the prompt, so the state no longer counts as connecting while the dialog
  // is open.
  EXPECT_FALSE(state_of(c.app).sign_in.connecting);
  ASSERT_TRUE(state_of(c.app).overlays.modal);
  EXPECT_EQ(std::get<modal::TrustServer>(*state_of(c.app).overlays.modal).fingerprint, "SHA256:abc");

  // A loss is an error; the sign-in form keeps the server and the user either way.
  using Cause = net::DisconnectCause;
  // An empty message gives no toast, so the kind in the first row is never compared. For the
  // others the cause, not the wording, decides between Info and Error.
  for (const auto& [message, cause, toasts, kind] :
       {std::tuple{"", Cause::SignedOut, 0u, ToastKind::Info},
        std::tuple{"Signed out", Cause::SignedOut, 1u, ToastKind::Info},
        std::tuple{"Connection lost: closed by the server", Cause::Lost, 1u, ToastKind::Error}}) {
    Controller d;
    sign_in(d, {entry("/home/ana/a")});
    state_of(d.app).form.server_input = "srv.example:4433";
    state_of(d.app).form.username = "ana";
    // The sign-in shows a toast of its own, which would spoil the count below.
    state_of(d.app).overlays.toasts.clear();
    d.queue(Event::Disconnected{message, cause});
    d.app.process_backend_events();
    EXPECT_FALSE(state_of(d.app).sign_in.logged_in);
    // The watch ended with the connection. If the folder stayed set, a later sign-in to it would
    // take the watch as running and not start one.
    EXPECT_FALSE(state_of(d.app).watch.watched_dir);
    EXPECT_TRUE(state_of(d.app).remote.entries.empty());
    EXPECT_EQ(state_of(d.app).form.server_input, "srv.example:4433");
    EXPECT_EQ(state_of(d.app).form.username, "ana");
    ASSERT_EQ(state_of(d.app).overlays.toasts.size(), toasts);
    for (const auto& t : state_of(d.app).overlays.toasts) EXPECT_EQ(t.kind, kind) << message;
  }
}

TEST(Listing, AReListKeepsWhatIsStillThereAndWatchesOnlyWhenNeeded) {
  const std::vector<FileEntry> rows{entry("/home/ana/a"), entry("/home/ana/b"), entry("/home/ana/d", EntryKind::Directory)};
  struct Case {
    const char* name;
    RemotePath path;
    std::vector<FileEntry> entries;
    bool watched;  // the watch already runs on /home/ana
    std::set<RemotePath> selection;
    BackendCalls calls;
  } cases[] = {
      {"same rows, watched", RemotePath("/home/ana"), rows, true,
       {RemotePath("/home/ana/a"), RemotePath("/home/ana/b")}, {}},
      {"same rows, watch not started", RemotePath("/home/ana"), rows, false,
       {RemotePath("/home/ana/a"), RemotePath("/home/ana/b")}, {call::WatchDir{RemotePath("/home/ana")}}},
      {"a row gone", RemotePath("/home/ana"), {rows[0], rows[2]}, true, {RemotePath("/home/ana/a")}, {}},
  };
  for (const auto& k : cases) {
    Controller c;
    sign_in(c, rows);
    if (!k.watched) state_of(c.app).watch.watched_dir.reset();
    state_of(c.app).remote.selection = {RemotePath("/home/ana/a"), RemotePath("/home/ana/b")};
    // Sends the request that the answer below belongs to; its own call is then dropped from the
    // log, so what remains comes from handling the answer.
    c.app.silent_refresh_remote();
    c.log->take();
    c.answer_listing(k.path, k.entries);
    c.app.process_backend_events();
    EXPECT_FALSE(state_of(c.app).remote.list_loading) << k.name;
    EXPECT_EQ(state_of(c.app).remote.entries, k.entries) << k.name;
    // The selection is cut down to rows that still exist: with b gone from the listing, {a, b}
    // becomes {a}. Keeping b would let an action run on an item that is no longer shown.
    EXPECT_EQ(state_of(c.app).remote.selection, k.selection) << k.name;
    // The pane's listing also fills the tree node of the same folder, with folders alone: d out of
    // the rows a, b and d.
    EXPECT_EQ(state_of(c.app).tree.children[RemotePath("/home/ana")].size(), 1u) << k.name;
    EXPECT_EQ(c.log->take(), k.calls) << k.name;
  }
}

TEST(Listing, OnlyTheAnswerToTheNewestRequestIsShownAndNothingAfterSignOut) {
  Controller c;
  sign_in(c);
  c.app.navigate_to(RemotePath("/a"), History::Push);
  // The id of the request for /a, kept so that its answer can be delivered after a newer request
  // has been made.
  const auto to_a = c.log->newest_listing;
  c.app.navigate_to(RemotePath("/b"), History::Push);
  c.queue(Event::DirListed{RemotePath("/a"), {entry("/a/x")}, std::nullopt, to_a});
  c.app.process_backend_events();
  // The pane keeps showing the old folder until the newest request is answered; `dir` does not
  // change when the navigation starts.
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/home/ana"));
  EXPECT_TRUE(state_of(c.app).remote.nav_loading);

  c.answer_listing(RemotePath("/b"), {entry("/b/y")});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/b"));
  EXPECT_EQ(state_of(c.app).remote.path_text, "/b");
  EXPECT_FALSE(state_of(c.app).remote.nav_loading);

  // The server names a link's folder by its target.
  c.app.navigate_to(RemotePath("/link"), History::Push);
  c.answer_listing(RemotePath("/target"));
  c.app.process_backend_events();
  // Because the answer names another folder than the one asked for, requests and answers have to
  // be paired by id. Pairing by path would drop this one.
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/target"));

  // The newest request fails; an older answer, whatever folder it names, stays dropped, and
  // the next re-list is the pane's own.
  c.app.navigate_to(RemotePath("/a"), History::Push);
  const auto to_a_again = c.log->newest_listing;
  c.app.navigate_to(RemotePath("/link2"), History::Push);
  // Ends the newest request without a listing. The older answer after it must not slip in just
  // because nothing is awaited any more.
  c.queue(Event::Error{"Listing failed: gone", c.log->newest_listing});
  c.queue(Event::DirListed{RemotePath("/a-target"), {entry("/a-target/x")}, std::nullopt, to_a_again});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/target"));
  EXPECT_FALSE(state_of(c.app).remote.nav_loading);
  c.log->take();
  c.app.refresh(app::PaneSide::Remote);
  // The refresh asks for /target, the folder still shown, not /link2, which never opened.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::ListDir{RemotePath("/target"), false, std::nullopt}}));

  // An operation's refresh while a navigation is on its way lists the folder on its way, so
  // the folder being left never comes back over it.
  c.answer_listing(RemotePath("/target"));
  c.app.process_backend_events();
  c.app.navigate_to(RemotePath("/c"), History::Push);
  const auto to_c = c.log->newest_listing;
  c.log->take();
  // The operation asks for a refresh while /c is still loading. Its re-list becomes the newest
  // request and so replaces the navigation's own.
  c.queue(Event::RemoteOpDone{"Deleted", true});
  c.app.process_backend_events();
  EXPECT_EQ(c.log->take(), (BackendCalls{call::ListDir{RemotePath("/c"), false, std::nullopt}}));
  // The right folder but the older request: it was listed before the operation ended and lacks
  // /c/new, so the second answer must win.
  c.queue(Event::DirListed{RemotePath("/c"), {}, std::nullopt, to_c});
  c.answer_listing(RemotePath("/c"), {entry("/c/new")});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/c"));
  EXPECT_EQ(state_of(c.app).remote.entries, std::vector<FileEntry>{entry("/c/new")});

  c.app.navigate_to(RemotePath("/d"), History::Push);
  // The disconnect stands before both answers in the queue, so they arrive when the session is
  // already over. One is for the pane, the other for the tree root.
  c.queue(Event::Disconnected{""});
  c.answer_listing(RemotePath("/d"), {entry("/d/late")});
  c.queue(Event::DirListed{RemotePath("/"), {entry("/etc", EntryKind::Directory)}, RemotePath("/")});
  c.app.process_backend_events();
  EXPECT_TRUE(state_of(c.app).remote.entries.empty());
  // Passes when the node is missing or empty. `contains` has to come first, as operator[] would
  // create the node.
  EXPECT_FALSE(state_of(c.app).tree.children.contains(RemotePath("/")) && !state_of(c.app).tree.children[RemotePath("/")].empty());
}

TEST(Listing, ShowingHiddenItemsWhileAListingIsOnItsWayEndsWithAListingWithTheNewFlag) {
  struct Case {
    const char* name;
    std::function<void(Controller&)> in_flight;  // what is on its way when Ctrl+H comes
    RemotePath shown;                              // the folder the pane ends on
  };
  const Case cases[] = {
      {"a navigation", [](Controller& c) { c.app.navigate_to(RemotePath("/b"), History::Push); }, RemotePath("/b")},
      {"a re-list", [](Controller& c) { c.app.refresh(app::PaneSide::Remote); }, RemotePath("/home/ana")},
      {"a watch re-list",
       [](Controller& c) {
         // Moves past the refresh interval, so the notification starts its re-list in this same
         // pass instead of leaving it pending.
         c.clock.advance(10s);
         c.queue(Event::WatchNotification{WatchEvent::FileCreated{RemotePath("/home/ana/n")}});
         c.app.process_backend_events();
       },
       RemotePath("/home/ana")},
  };
  for (const auto& k : cases) {
    Controller c;
    sign_in(c);
    k.in_flight(c);
    // The id of the listing asked for with the old flag. Its answer lacks the hidden items and has
    // to be told apart from the new one, which names the same folder.
    const auto before = c.log->newest_listing;
    c.log->take();
    FrameInput ctrl_h;
    ctrl_h.modifiers.command = true;
    ctrl_h.keys_pressed = {key::H};
    c.app.handle_shortcuts(ctrl_h);
    ASSERT_TRUE(state_of(c.app).view.show_hidden) << k.name;
    // Both panes are listed again with the flag on. For the navigation the folder is /b, the one
    // on its way, and not the one still shown.
    EXPECT_EQ(c.log->take(), (BackendCalls{call::ListDir{k.shown, true, std::nullopt},
                                           call::ListLocalDir{state_of(c.app).local.dir, true}}))
        << k.name;

    // The answer to the request made before the switch comes first and is dropped.
    c.queue(Event::DirListed{k.shown, {entry(k.shown.str() + "/plain")}, std::nullopt, before});
    c.app.process_backend_events();
    // A navigation and a re-list may mark their loading in different fields, so either will do
    // here. Both must be clear at the end.
    EXPECT_TRUE(state_of(c.app).remote.nav_loading || state_of(c.app).remote.list_loading) << k.name;
    c.answer_listing(k.shown, {entry(k.shown.str() + "/.dot"), entry(k.shown.str() + "/plain")});
    c.app.process_backend_events();
    EXPECT_EQ(state_of(c.app).remote.dir, k.shown) << k.name;
    // Two rows, .dot and plain. The answer that was dropped would have given one.
    EXPECT_EQ(state_of(c.app).remote.entries.size(), 2u) << k.name;
    EXPECT_FALSE(state_of(c.app).remote.nav_loading || state_of(c.app).remote.list_loading) << k.name;
  }
}

TEST(Listing, TreeListingsFillTheirNodeWithFoldersOnlyAndAFailureEndsTheirLoading) {
  Controller c;
  sign_in(c);
  // Two nodes wait, so the test can tell that an answer ends the loading of its own node and
  // leaves the other.
  state_of(c.app).tree.loading = {RemotePath("/srv"), RemotePath("/opt")};
  auto link = entry("/srv/ln", EntryKind::Symlink);
  c.queue(Event::DirListed{RemotePath("/srv"), {entry("/srv/d", EntryKind::Directory), link, entry("/srv/f")},
                           RemotePath("/srv")});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).tree.loading, std::set<RemotePath>{RemotePath("/opt")});
  // Of the folder, the link and the file, the folder alone is kept; a symlink does not count as
  // one.
  ASSERT_EQ(state_of(c.app).tree.children[RemotePath("/srv")].size(), 1u);
  EXPECT_EQ(state_of(c.app).tree.children[RemotePath("/srv")][0].path, RemotePath("/srv/d"));
  // A listing that names a tree node fills that node and does not move the pane.
  EXPECT_EQ(state_of(c.app).remote.dir, RemotePath("/home/ana"));

  // Only the node's own failure ends its loading.
  c.queue(Event::Error{"Upload failed: disk full"});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).tree.loading, std::set<RemotePath>{RemotePath("/opt")});
  // The last field names the node whose listing failed. The message alone would not tell which one
  // to release, and the node would go on loading.
  c.queue(Event::Error{"Listing failed: permission denied", 0, RemotePath("/opt")});
  c.app.process_backend_events();
  EXPECT_TRUE(state_of(c.app).tree.loading.empty());
}

TEST(Errors, OnlyWhatFailedStopsWaiting) {
  struct Case {
    const char* name;
    Event::Error error;
    bool still_searching;
    bool still_listing;
  };
  // An error says what failed by its fields: the id of a pane listing, the folder of a tree
  // listing or the text of a search. The upload sets none of them and so ends neither wait.
  const Case cases[] = {
      {"a failed upload", {"Upload failed: disk full"}, true, true},
      {"a failed tree listing", {"Listing failed", 0, RemotePath("/srv")}, true, true},
      {"an older listing of the pane", {"Listing failed", 1}, true, true},
      {"another search", {"Search failed", 0, std::nullopt, "other"}, true, true},
      {"the search itself", {"Search failed", 0, std::nullopt, "rep"}, false, true},
      {"the pane's newest listing", {"Listing failed", 0}, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Controller c;
    sign_in(c);
    state_of(c.app).search.filter_text = "rep";
    // Starts a search and a listing together, so each error can be checked for ending its own wait
    // and leaving the other alone.
    c.app.start_search();
    c.app.refresh(PaneSide::Remote);
    Event::Error error = k.error;
    // The id exists only after the refresh above, so it is filled in here instead of in the table.
    // The row is found by its name; renaming it there means changing it here.
    if (std::string_view(k.name) == "the pane's newest listing") error.listing = c.log->newest_listing;
    c.queue(error);
    c.app.process_backend_events();
    EXPECT_EQ(state_of(c.app).search.searching, k.still_searching);
    EXPECT_EQ(state_of(c.app).remote.nav_loading, k.still_listing);
    EXPECT_EQ(state_of(c.app).overlays.toasts.back().kind, ToastKind::Error) << "every failure is said";

    // A search still awaited shows its results when they come.
    c.queue(Event::SearchResults{"rep", {entry("/home/ana/report.txt")}});
    c.app.process_backend_events();
    // Once the search itself has failed, results for the same text come too late and do not open
    // search mode.
    EXPECT_EQ(state_of(c.app).search.search_mode, k.still_searching);
  }
}

TEST(Search, ResultsEnterSearchModeOnlyWhileThatSearchIsAwaited) {
  Controller c;
  sign_in(c);
  // The spaces are trimmed before sending, and the results name the trimmed text. Matching them
  // against the raw filter would throw them away.
  state_of(c.app).search.filter_text = "  rep ";
  c.app.start_search();
  EXPECT_EQ(c.log->take(), (BackendCalls{call::Search{RemotePath("/home/ana"), "rep"}}));
  c.queue(Event::SearchResults{"rep", {entry("/home/ana/report.txt")}});
  c.app.process_backend_events();
  EXPECT_TRUE(state_of(c.app).search.search_mode);
  EXPECT_FALSE(state_of(c.app).search.searching);
  EXPECT_EQ(state_of(c.app).overlays.toasts.back().message, "Found 1 result(s) for 'rep'");

  // Left before the answer: the late results stay out.
  state_of(c.app).search.filter_text = "x";
  c.app.start_search();
  // Leaving stops the wait and empties the filter, so the results for "x" that follow find no
  // search to belong to.
  c.app.leave_search();
  c.queue(Event::SearchResults{"x", {entry("/home/ana/x")}});
  c.app.process_backend_events();
  EXPECT_FALSE(state_of(c.app).search.search_mode);
  EXPECT_TRUE(state_of(c.app).search.search_results.empty());
  EXPECT_EQ(state_of(c.app).search.filter_text, "");
}

TEST(Watch, NotificationsOfHiddenItemsAreIgnoredUnlessHiddenItemsAreShown) {
  using W = WatchEvent;
  // In the table below `pending` is what holds while hidden items are off. A rename counts if one
  // of its sides is visible, since a row then appears or goes; a rename from .a to .b changes
  // nothing on screen.
  const auto p = [](const char* s) { return RemotePath(s); };
  struct Case {
    const char* name;
    WatchEvent event;
    bool pending;
  } cases[] = {
      {"plain created", W::FileCreated{p("/home/ana/a")}, true},
      {"dot-file created", W::FileCreated{p("/home/ana/.a")}, false},
      {"dot-file modified", W::FileModified{p("/home/ana/.a")}, false},
      {"removed", W::FileRemoved{p("/home/ana/a")}, true},
      {"dot to plain", W::FileRenamed{p("/home/ana/.a"), p("/home/ana/a")}, true},
      {"plain to dot", W::FileRenamed{p("/home/ana/a"), p("/home/ana/.a")}, true},
      {"dot to dot", W::FileRenamed{p("/home/ana/.a"), p("/home/ana/.b")}, false},
      {"only a hidden new side", W::FileRenamed{std::nullopt, p("/home/ana/.b")}, false},
      {"only a plain new side", W::FileRenamed{std::nullopt, p("/home/ana/b")}, true},
      {"no side", W::FileRenamed{std::nullopt, std::nullopt}, false},
      {"rescan", W::Rescan{p("/home/ana")}, true},
      {"the root has no name", W::FileModified{p("/")}, true},
  };
  for (const auto& k : cases) {
    for (bool show_hidden : {false, true}) {
      Controller c;
      state_of(c.app).view.show_hidden = show_hidden;
      // Applied directly, not through the queue, so the step that starts a due re-list does not
      // run and the flag can be read as the event left it.
      c.app.apply_backend_event(Event::WatchNotification{k.event});
      // With hidden items shown nothing is filtered, so even a rename without any side sets the
      // flag.
      EXPECT_EQ(state_of(c.app).watch.refresh_pending, k.pending || show_hidden) << k.name << " hidden shown: " << show_hidden;
    }
    Controller off;
    // With live refresh off no notification may set the flag, not even one for a plain file.
    state_of(off.app).watch.live_refresh = false;
    off.app.apply_backend_event(Event::WatchNotification{k.event});
    EXPECT_FALSE(state_of(off.app).watch.refresh_pending) << k.name;
  }
}

TEST(Watch, ABurstOfNotificationsGivesOneReListThenOneMoreAfterTheInterval) {
  Controller c;
  sign_in(c);
  // Gets past the interval counted from the sign-in, so the first notification is due at once.
  c.clock.advance(10s);
  const call::ListDir relist{RemotePath("/home/ana"), false, std::nullopt};
  auto notify = [&] {
    c.queue(Event::WatchNotification{WatchEvent::FileModified{RemotePath("/home/ana/a")}});
    c.app.process_backend_events();
  };

  notify();  // the first re-list starts in the frame of the first notification
  EXPECT_EQ(c.log->take(), BackendCalls{relist});
  // Nine steps of 100 ms make 0.9 s. The notifications only leave the pending flag set, however
  // many there are, so they add up to one later re-list.
  for (int i = 0; i < 9; ++i) {
    c.clock.advance(100ms);
    notify();
  }
  EXPECT_TRUE(c.log->take().empty());  // the listing is still on its way
  c.answer_listing(RemotePath("/home/ana"));
  c.app.process_backend_events();
  EXPECT_TRUE(c.log->take().empty());  // 0.9 s since the re-list started
  // Now 1.5 s have passed since the last re-list began. The flag kept from the burst is enough to
  // start the next one; no new notification is needed.
  c.clock.advance(600ms);
  c.app.process_backend_events();
  EXPECT_EQ(c.log->take(), BackendCalls{relist});
  EXPECT_FALSE(state_of(c.app).watch.refresh_pending);

  // While a transfer runs the interval is 3 s; a menu or a drag holds the re-list back.
  c.answer_listing(RemotePath("/home/ana"));
  // A default item counts as a running transfer, which lengthens the interval.
  state_of(c.app).transfers.items[1] = TransferItem{};
  state_of(c.app).overlays.context_menu = ContextMenu{};
  // At 2 s the open menu holds the re-list back. Closing it changes nothing yet, because 3 s are
  // not over; at 3 s the drag takes over, and once it is dropped the re-list starts.
  c.clock.advance(2s);
  notify();
  state_of(c.app).overlays.context_menu.reset();
  c.app.process_backend_events();
  EXPECT_TRUE(c.log->take().empty());
  c.clock.advance(1s);
  state_of(c.app).overlays.drag = DragPayload{};
  c.app.process_backend_events();
  EXPECT_TRUE(c.log->take().empty());
  state_of(c.app).overlays.drag.reset();
  c.app.process_backend_events();
  EXPECT_EQ(c.log->take(), BackendCalls{relist});
}

TEST(Editor, LoadsGoOnlyIntoAWaitingTabAndASaveKeepsLaterTyping) {
  Controller c;
  sign_in(c);
  FileEntry file = entry("/home/ana/notes.txt");
  file.size = 3;
  c.app.open_in_editor(file);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::OpenFileForEdit{file.path, EDIT_READ_LIMIT}}));
  c.queue(Event::FileLoaded{Result<std::string>(std::string("abc")), file.path, 3});
  c.app.process_backend_events();
  // This reference points into the vector and must not be used once the tabs are cleared further
  // down.
  EditorTab& tab = state_of(c.app).editors.tabs.at(0);
  EXPECT_FALSE(tab.loading);
  EXPECT_EQ(tab.baseline, "abc");

  tab.text = "abcd";
  c.app.save_editor_tab(file.path);
  EXPECT_EQ(c.log->take(), (BackendCalls{call::SaveFileText{file.path, "abcd"}}));
  tab.text = "abcde";  // typed while the save travels
  // The tab is not loading, so this load was not asked for and is dropped. Taking it would replace
  // the typed text with "stale".
  c.queue(Event::FileLoaded{Result<std::string>(std::string("stale")), file.path, 5});
  c.queue(Event::FileSaved{file.path, 4});
  c.app.process_backend_events();
  EXPECT_EQ(tab.text, "abcde");
  EXPECT_EQ(tab.baseline, "abcd");
  EXPECT_TRUE(tab.is_modified());
  // The size comes from the save's answer, 4 bytes for "abcd", not from the five characters now in
  // the tab.
  EXPECT_EQ(tab.size, 4u);
  EXPECT_EQ(state_of(c.app).overlays.toasts.back().message, "Saved notes.txt (4 B)");

  // A tab closed meanwhile still gets its toast.
  state_of(c.app).editors.tabs.clear();
  // With no tab left to ask, the name in the toast has to come from the path. 2048 bytes are two
  // times 1024, shown as 2.00 KB.
  c.queue(Event::FileSaved{file.path, 2048});
  c.app.process_backend_events();
  EXPECT_EQ(state_of(c.app).overlays.toasts.back().message, "Saved notes.txt (2.00 KB)");

  // A refused load says nothing of the size (it reports 0): the listing's size stays shown.
  FileEntry big = entry("/home/ana/big.log");
  big.size = 9'000'000;
  c.app.open_in_editor(big);
  c.queue(Event::FileLoaded{Error("File is too large to edit"), big.path, 0});
  c.app.process_backend_events();
  // A refused file keeps its tab, which then carries the error instead of text.
  const EditorTab* refused = c.app.find_editor(big.path);
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(refused->error);
  EXPECT_EQ(refused->size, 9'000'000u);
}

TEST(Dialogs, PropertiesAndChecksumsReachOnlyTheDialogTheyWereAskedFor) {
  Controller c;
  c.app.open_properties(std::filesystem::path("/tmp/f"));
  EXPECT_EQ(c.log->take(), (BackendCalls{call::FetchLocalProperties{"/tmp/f"}}));
  FileProperties props;
  // A full Unix mode: the leading 0100000 marks a regular file and 0755 holds the permission bits.
  // The dialog must keep the latter alone, as the number and as text.
  props.permissions = 0100755;
  // The remote item of the same path is another item.
  c.queue(Event::PropertiesLoaded{Result<FileProperties>(props), RemotePath("/tmp/f"), true});
  c.app.process_backend_events();
  // A reference, so the checks below see later changes. It holds as long as no other dialog takes
  // this one's place.
  auto& dialog = std::get<modal::Properties>(*state_of(c.app).overlays.modal);
  EXPECT_TRUE(dialog.loading);

  // The last value is now false, for a local item, which matches the open dialog. The failed
  // checksum goes into a field of its own and does not affect the properties.
  c.queue(Event::PropertiesLoaded{Result<FileProperties>(props), RemotePath("/tmp/f"), false});
  c.queue(Event::ChecksumComputed{RemotePath("/tmp/f"), Result<net::ChecksumValue>(Error("unreadable")), false});
  c.app.process_backend_events();
  EXPECT_FALSE(dialog.loading);
  EXPECT_EQ(dialog.mode, 0755u);
  EXPECT_EQ(dialog.octal_text, "0755");
  EXPECT_EQ(dialog.checksum_error, "unreadable");
}

TEST(Transfers, ProgressUpdatesItsItemAndAZeroTotalKeepsTheOldOne) {
  Controller c;
  // operator[] creates item 7, with a total for the update to keep.
  state_of(c.app).transfers.items[7].total = 100;
  // A total of 0 means it is not known yet, so 100 stays while the amount done, the rate and the
  // state are taken over.
  c.queue(Event::TransferProgress{net::TransferState::paused(), 7, 40, 0, 12.5});
  // No item has id 99. The update must be ignored, not create an entry, which the count at the end
  // checks.
  c.queue(Event::TransferProgress{net::TransferState::done(), 99, 1, 1, 1});
  c.app.process_backend_events();
  const auto& item = state_of(c.app).transfers.items.at(7);
  EXPECT_EQ(item.done, 40u);
  EXPECT_EQ(item.total, 100u);
  EXPECT_EQ(item.rate, 12.5);
  EXPECT_EQ(item.state, net::TransferState::paused());
  EXPECT_EQ(state_of(c.app).transfers.items.size(), 1u);
}

TEST(Operations, AnOperationsResultIsShownAndReListsTheFolderWhenAsked) {
  const call::ListDir relist{RemotePath("/home/ana"), false, std::nullopt};
  struct Case {
    const char* name;
    bool refresh;
    bool list_loading;
    BackendCalls calls;
  } cases[] = {
      {"refresh", true, false, {relist}},
      {"no refresh", false, false, {}},
      {"a listing already on its way", true, true, {}},
  };
  for (const auto& k : cases) {
    Controller c;
    sign_in(c);
    state_of(c.app).overlays.toasts.clear();
    // Set by hand to stand for a listing in flight; the operation then sends no second one.
    state_of(c.app).remote.list_loading = k.list_loading;
    c.queue(Event::RemoteOpDone{"Created folder", k.refresh});
    c.app.process_backend_events();
    EXPECT_EQ(c.log->take(), k.calls) << k.name;
    ASSERT_EQ(state_of(c.app).overlays.toasts.size(), 1u) << k.name;
    EXPECT_EQ(state_of(c.app).overlays.toasts[0].message, "Created folder") << k.name;
    // The re-list after an operation runs quietly: it does not mark the pane as navigating.
    EXPECT_FALSE(state_of(c.app).remote.nav_loading) << k.name;
  }

  // Signed out, nothing is listed.
  Controller out;
  // The refresh is asked for, but without a session there is no remote folder to list, so just the
  // message is shown.
  out.queue(Event::RemoteOpDone{"Done", true});
  out.queue(Event::WatchStarted{RemotePath("/srv")});
  DiskSpaceInfo space;
  space.total_bytes = 100;
  out.queue(Event::DiskUsageLoaded{space});
  out.queue(Event::LocalOpDone{"Copied locally"});
  out.app.process_backend_events();
  // Only the local pane is listed again, after its operation.
  EXPECT_EQ(out.log->take(), (BackendCalls{call::ListLocalDir{state_of(out.app).local.dir, false}}));
  EXPECT_EQ(state_of(out.app).watch.watched_dir, RemotePath("/srv"));
  EXPECT_EQ(state_of(out.app).session.disk_space, space);
  // The two finished operations each give a toast; the watch and the disk usage give none.
  EXPECT_EQ(state_of(out.app).overlays.toasts.size(), 2u);
}

}  // namespace
}  // namespace orvexa::app
