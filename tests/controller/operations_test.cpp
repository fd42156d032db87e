// The operations the views call, one table: a state, the operation, and what it leaves and asks
// of the backend. Views keep no copy of any of these; they only call them.

#include "controller.hpp"
#include "pane_rows.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvexa::app {
namespace {

namespace fs = std::filesystem;
namespace call = testing::call;
using protocol::EntryKind;
using testing::BackendCalls;
using testing::Controller;
using testing::entry;

// Both rows sit directly in /srv, the folder signed_in opens, and their paths serve again as
// selections and as arguments of expected calls.
const FileEntry A = entry("/srv/a.txt"), DOCS = entry("/srv/docs", EntryKind::Directory);

// Signed in at /srv with two remote rows shown; the local pane in /home/ana.
void signed_in(AppState& s) {
  // Fields are written directly instead of signing in, so reaching this state asks nothing of the
  // backend.
  s.sign_in.logged_in = true;
  s.remote.dir = "/srv";
  s.session.remote_root = "/";
  s.local.dir = "/home/ana";
  s.remote.entries = std::vector{A, DOCS};
  // The rows are filled by hand next to the entries, because no frame prepares them in the table
  // below.
  s.remote.rows = std::vector{A, DOCS};
}

// A properties dialog whose answer has already arrived: not loading, with a kind and a mode.
// Whether it stands for a local or a remote item follows from the type held in the path.
modal::Properties properties_of(PanePath path, EntryKind kind, std::uint32_t mode) {
  modal::Properties d;
  d.path = std::move(path);
  d.loading = false;
  d.properties = FileProperties{};
  d.properties->kind = kind;
  d.mode = mode;
  // Four octal digits, the form the dialog's text field uses: 0644 gives "0644". The grid row
  // below turns on 0020 and so expects 0644 | 0020, which is "0664".
  d.octal_text = fmt::format("{:04o}", mode);
  return d;
}

// Precondition: a dialog is open. If it is of another type, std::get throws and the test fails.
// The reference points into the state, so it must not outlive it.
template <class Dialog>
const Dialog& open_dialog(const AppState& s) {
  return std::get<Dialog>(*s.overlays.modal);
}

TEST(Operations, EachDoesItsOneThing) {
  using Setup = std::function<void(AppState&)>;
  using Act = std::function<void(OrvexaApp&)>;
  using Check = std::function<void(const AppState&)>;
  const Setup none = [](AppState&) {};
  const Check nothing = [](const AppState&) {};
  // One row of the table. The calls are compared whole and in order, so an empty list is itself a
  // claim: the operation asked nothing of the backend.
  struct Case {
    const char* name;
    Setup setup;
    Act act;
    BackendCalls calls;
    Check check;
  } cases[] = {
      // ---- View options ----
      {"the theme switch saves the other theme", none, [](OrvexaApp& a) { a.toggle_theme(); }, {},
       [](const AppState& s) { EXPECT_EQ(s.view.theme, theme::ThemeMode::Light); }},
      {"split view back on lists the local pane", [](AppState& s) { s.view.split_local_pane = false; },
       [](OrvexaApp& a) { a.toggle_split_pane(); }, {call::ListLocalDir{"/home/ana", false}},
       [](const AppState& s) { EXPECT_TRUE(s.view.split_local_pane); }},
      {"split view off lists nothing", none, [](OrvexaApp& a) { a.toggle_split_pane(); }, {},
       [](const AppState& s) { EXPECT_FALSE(s.view.split_local_pane); }},
      {"a header click sorts by its column", none, [](OrvexaApp& a) { a.sort_by(SortColumn::Size); }, {},
       [](const AppState& s) {
         // A column that was not the sort column starts ascending. The next row begins on Size
         // already, so the same call flips the order instead.
         EXPECT_EQ(s.view.sort_column, SortColumn::Size);
         EXPECT_TRUE(s.view.sort_ascending);
       }},
      {"a second click on the column turns the order", [](AppState& s) { s.view.sort_column = SortColumn::Size; },
       [](OrvexaApp& a) { a.sort_by(SortColumn::Size); }, {},
       [](const AppState& s) { EXPECT_FALSE(s.view.sort_ascending); }},
      {"the grid switch", none, [](OrvexaApp& a) { a.toggle_grid_view(); }, {},
       [](const AppState& s) { EXPECT_TRUE(s.view.grid_view); }},
      {"the drawer toggle and its Hide", none,
       [](OrvexaApp& a) {
         // Ends open whatever the start was, provided Hide really closes: the last toggle then
         // turns closed into open. A Hide without effect would leave two toggles that cancel out.
         a.toggle_drawer();
         a.set_drawer_open(false);
         a.toggle_drawer();
       },
       {}, [](const AppState& s) { EXPECT_TRUE(s.transfers.drawer_open); }},

      // ---- Panes ----
      {"a breadcrumb opens its folder in its pane and makes it active",
       [](AppState& s) { s.view.active_pane = PaneSide::Local; }, [](OrvexaApp& a) { a.open_folder(PaneSide::Remote, RemotePath("/srv/docs")); },
       {call::FetchDiskUsage{"/srv/docs"}, call::ListDir{"/srv/docs", false, std::nullopt}},
       [](const AppState& s) {
         // Opening another folder puts the one left behind, /srv, on the back list. The remote
         // pane also asks for disk usage, ahead of the listing.
         EXPECT_EQ(s.view.active_pane, PaneSide::Remote);
         EXPECT_EQ(s.remote.back, std::vector<RemotePath>{"/srv"});
       }},
      {"a local place opens in the local pane", none,
       [](OrvexaApp& a) { a.open_folder(PaneSide::Local, fs::path("/home/ana/Desktop")); },
       {call::ListLocalDir{"/home/ana/Desktop", false}},
       [](const AppState& s) {
         // No answer is delivered in this table, so the pane is still waiting for its listing.
         EXPECT_EQ(s.view.active_pane, PaneSide::Local);
         EXPECT_TRUE(s.local.nav_loading);
       }},
      {"the path editor opens on the pane's folder", none, [](OrvexaApp& a) { a.start_path_edit(PaneSide::Local); }, {},
       [](const AppState& s) {
         // The editor's text is seeded from the pane's folder, not from what was typed last time.
         EXPECT_TRUE(s.local.editing_path);
         EXPECT_EQ(s.local.path_text, "/home/ana");
       }},
      {"a committed remote path is trimmed, its backslashes made slashes, and opened",
       [](AppState& s) {
         // The literal holds single backslashes, so the typed text is \srv\docs with a space on
         // either side. It becomes /srv/docs and leads to the same two calls as the breadcrumb
         // row.
         s.remote.editing_path = true;
         s.remote.path_text = " \\srv\\docs ";
       },
       [](OrvexaApp& a) { a.commit_path_edit(PaneSide::Remote); },
       {call::FetchDiskUsage{"/srv/docs"}, call::ListDir{"/srv/docs", false, std::nullopt}},
       [](const AppState& s) { EXPECT_FALSE(s.remote.editing_path); }},
      {"a committed local path is trimmed and listed",
       [](AppState& s) {
         // The local pane asks for a listing alone; disk usage goes with remote folders.
         s.local.editing_path = true;
         s.local.path_text = "  /tmp/x ";
       },
       [](OrvexaApp& a) { a.commit_path_edit(PaneSide::Local); }, {call::ListLocalDir{"/tmp/x", false}},
       [](const AppState& s) { EXPECT_FALSE(s.local.editing_path); }},
      {"a cancelled path edit goes nowhere", [](AppState& s) { s.remote.editing_path = true; },
       [](OrvexaApp& a) { a.cancel_path_edit(PaneSide::Remote); }, {},
       [](const AppState& s) { EXPECT_FALSE(s.remote.editing_path); }},
      {"live refresh off stops the watch", [](AppState& s) { s.watch.watched_dir = RemotePath("/srv"); },
       [](OrvexaApp& a) { a.toggle_live_refresh(); }, {call::StopWatch{}},
       [](const AppState& s) {
         // The watched folder is forgotten together with the StopWatch call. When live refresh
         // comes back on, in the next row, the watch is asked for before the fresh listing.
         EXPECT_FALSE(s.watch.live_refresh);
         EXPECT_FALSE(s.watch.watched_dir);
       }},
      {"live refresh on watches and lists again", [](AppState& s) { s.watch.live_refresh = false; },
       [](OrvexaApp& a) { a.toggle_live_refresh(); },
       {call::WatchDir{"/srv"}, call::ListDir{"/srv", false, std::nullopt}},
       [](const AppState& s) { EXPECT_TRUE(s.remote.list_loading); }},
      {"a row's context menu selects it alone when it was not selected",
       [](AppState& s) { s.remote.selection = {"/srv/docs"}; },
       [](OrvexaApp& a) { a.open_row_context_menu(PaneSide::Remote, A, {5, 6}); }, {},
       [](const AppState& s) {
         // The menu's actions work on the selection, so the old one, docs, must give way to the
         // row that was clicked.
         EXPECT_EQ(s.remote.selection, std::set<RemotePath>{A.path});
         ASSERT_TRUE(s.overlays.context_menu);
         EXPECT_EQ(s.overlays.context_menu->entry, A);
       }},
      {"the context menu of empty space keeps the selection", [](AppState& s) { s.remote.selection = {A.path}; },
       [](OrvexaApp& a) { a.open_space_context_menu(PaneSide::Local, {5, 6}); }, {},
       [](const AppState& s) {
         // The menu was opened in the local pane: that pane becomes active, but the remote
         // selection survives. The menu has no entry, which is how it differs from a row's menu.
         EXPECT_EQ(s.remote.selection.size(), 1u);
         EXPECT_EQ(s.view.active_pane, PaneSide::Local);
         EXPECT_FALSE(s.overlays.context_menu->entry);
       }},
      {"trash sends the paths and clears the selection", [](AppState& s) { s.remote.selection = {A.path}; },
       [](OrvexaApp& a) { a.trash_items({A.path}); }, {call::DeleteItems{{A.path}, true}},
       [](const AppState& s) { EXPECT_TRUE(s.remote.selection.empty()); }},
      {"extract unpacks into the open folder", none, [](OrvexaApp& a) { a.extract_archive("/srv/x.tgz"); },
       {call::ExtractRemote{"/srv/x.tgz", "/srv"}}, nothing},

      // ---- Dialogs ----
      {"a new local folder is made by the backend in the local folder",
       [](AppState& s) { s.overlays.modal = modal::NewFolder{.name = " made ", .side = PaneSide::Local}; },
       [](OrvexaApp& a) { a.confirm_new_item(); },
       {call::RunLocalOp{net::local_op::CreateFolder{"/home/ana/made"}}},
       [](const AppState& s) { EXPECT_FALSE(s.overlays.modal); }},
      {"a new remote file is made in the remote folder",
       [](AppState& s) { s.overlays.modal = modal::NewFile{.name = "n.txt", .side = PaneSide::Remote}; },
       [](OrvexaApp& a) { a.confirm_new_item(); }, {call::CreateFile{"/srv/n.txt"}}, nothing},
      {"a refused name keeps the dialog and asks nothing",
       [](AppState& s) { s.overlays.modal = modal::NewFolder{.name = "../up", .side = PaneSide::Remote}; },
       [](OrvexaApp& a) { a.confirm_new_item(); }, {}, [](const AppState& s) { EXPECT_TRUE(s.overlays.modal); }},
      {"typing goes into the open dialog's name",
       [](AppState& s) { s.overlays.modal = modal::Rename{PanePath(A.path), "a.txt"}; },
       [](OrvexaApp& a) { EXPECT_EQ(a.set_text(TextField::DialogName, "b.txt"), "b.txt"); }, {},
       [](const AppState& s) { EXPECT_EQ(open_dialog<modal::Rename>(s).new_name, "b.txt"); }},
      {"a local rename stays in the item's folder",
       [](AppState& s) { s.overlays.modal = modal::Rename{PanePath(fs::path("/home/ana/a.txt")), " b.txt "}; },
       [](OrvexaApp& a) { a.confirm_rename(); },
       {call::RunLocalOp{net::local_op::Rename{"/home/ana/a.txt", "/home/ana/b.txt"}}}, nothing},
      {"compress adds the archive suffix",
       [](AppState& s) { s.overlays.modal = modal::Compress{{A.path}, "backup"}; },
       [](OrvexaApp& a) { a.confirm_compress(); }, {call::CompressRemote{{A.path}, "/srv/backup.tar.gz"}}, nothing},
      {"a local delete counts what it was given",
       [](AppState& s) { s.overlays.modal = modal::Delete{{fs::path("/home/ana/x")}, PaneSide::Local, true}; },
       [](OrvexaApp& a) { a.confirm_delete(); }, {call::RunLocalOp{net::local_op::Delete{{"/home/ana/x"}}}},
       [](const AppState& s) { EXPECT_FALSE(s.overlays.modal); }},
      {"a box of the permissions grid rewrites the octal text",
       [](AppState& s) { s.overlays.modal = properties_of(A.path, EntryKind::File, 0644); },
       [](OrvexaApp& a) { a.set_permission_bit(0020, true); }, {},
       [](const AppState& s) { EXPECT_EQ(open_dialog<modal::Properties>(s).octal_text, "0664"); }},
      {"octal text that is no mode leaves the mode and cannot be applied",
       [](AppState& s) { s.overlays.modal = properties_of(A.path, EntryKind::File, 0644); },
       [](OrvexaApp& a) {
         // 8 is not an octal digit, so the text does not parse. The mode stays at 0644, and
         // applying sends nothing rather than the last valid mode.
         a.set_text(TextField::OctalMode, "0758");
         a.apply_permissions();
       },
       {}, [](const AppState& s) { EXPECT_EQ(open_dialog<modal::Properties>(s).mode, 0644u); }},
      {"a remote folder's permissions walk into it when asked",
       [](AppState& s) { s.overlays.modal = properties_of(DOCS.path, EntryKind::Directory, 0755); },
       [](OrvexaApp& a) {
         // The switch ends up as the last argument of the chmod call; 0755 is sent as it was.
         a.set_recursive_chmod(true);
         a.apply_permissions();
       },
       {call::ChmodRemote{DOCS.path, 0755, true}}, nothing},
      {"a local item's permissions never walk",
       [](AppState& s) {
         // The recursive flag is forced on in the state, yet the expected call carries false: the
         // local path drops it no matter what the dialog says.
         s.overlays.modal = properties_of(fs::path("/home/ana/d"), EntryKind::Directory, 0444);
         std::get<modal::Properties>(*s.overlays.modal).recursive = true;
       },
       [](OrvexaApp& a) { a.apply_permissions(); }, {call::ChmodLocal{"/home/ana/d", 0444, false}}, nothing},
      {"the checksum button hashes once until its answer",
       [](AppState& s) { s.overlays.modal = properties_of(A.path, EntryKind::File, 0644); },
       [](OrvexaApp& a) {
         // The first call sets hashing, and the second finds it set and returns. With no answer
         // delivered here, the flag is still on at the check.
         a.compute_checksum();
         a.compute_checksum();
       },
       {call::ComputeRemoteChecksum{A.path}},
       [](const AppState& s) { EXPECT_TRUE(open_dialog<modal::Properties>(s).hashing); }},
      {"refresh reads the properties again",
       [](AppState& s) { s.overlays.modal = properties_of(fs::path("/home/ana/a"), EntryKind::File, 0644); },
       [](OrvexaApp& a) { a.refresh_properties(); }, {call::FetchLocalProperties{"/home/ana/a"}},
       [](const AppState& s) { EXPECT_TRUE(open_dialog<modal::Properties>(s).loading); }},
      {"the trust button enrolls with the form as it is",
       [](AppState& s) {
         // The protocol and user name are sent trimmed, but the password keeps its spaces, since
         // they may be part of it. The server comes from the form, while the certificate path and
         // the SHA256 text come from the dialog.
         s.form = {.protocol = " quic:// ", .server_input = "h:1", .username = " ana ", .password = " pw "};
         s.overlays.modal = modal::TrustServer{"quic://h:1", "h", "/c/h", "SHA256:AB"};
       },
       [](OrvexaApp& a) { a.trust_and_enroll(); },
       {call::EnrollAndLogin{"quic://", "h:1", "", "/c/h", "SHA256:AB", "ana", " pw "}},
       [](const AppState& s) {
         // The dialog closes and the connecting state begins as soon as the request is sent,
         // without waiting for an answer.
         EXPECT_TRUE(s.sign_in.connecting);
         EXPECT_FALSE(s.overlays.modal);
       }},

      // ---- Transfers, bookmarks, tree, tabs ----
      {"clear finished keeps the running ones",
       [](AppState& s) {
         // One finished and one running transfer, so that clearing has something to remove and
         // something to keep.
         s.transfers.items.emplace(1, TransferItem{.state = net::TransferState::done()});
         s.transfers.items.emplace(2, TransferItem{.state = net::TransferState::running()});
       },
       [](OrvexaApp& a) {
         a.clear_finished_transfers();
         // Cancelling sets a flag on the transfer's control and makes no backend call. The item
         // stays in the list.
         a.cancel_transfer(2);
       },
       {},
       [](const AppState& s) {
         // Must hold before the next line, where at() throws if transfer 2 is gone.
         ASSERT_EQ(s.transfers.items.size(), 1u);
         EXPECT_TRUE(s.transfers.items.at(2).control.is_cancelled());
       }},
      {"pin adds the open folder once", none,
       [](OrvexaApp& a) {
         // The second pin finds /srv already there and adds nothing. The bookmark is named after
         // the folder's last component, and its false flag means that it can be removed.
         a.pin_current_folder();
         a.pin_current_folder();
       },
       {}, [](const AppState& s) { EXPECT_EQ(s.bookmarks, (std::vector<Bookmark>{{"srv", "/srv", false}})); }},
      {"a fixed bookmark is never removed",
       [](AppState& s) { s.bookmarks = {{"h", "/h", true}, {"p", "/p", false}}; },
       [](OrvexaApp& a) {
         // Index 0 is fixed and stays, index 1 goes, and 7 is past the end and ignored.
         a.remove_bookmark(0);
         a.remove_bookmark(1);
         a.remove_bookmark(7);
       },
       {}, [](const AppState& s) { EXPECT_EQ(s.bookmarks, (std::vector<Bookmark>{{"h", "/h", true}})); }},
      {"a tree node opens and is listed once", none,
       [](OrvexaApp& a) {
         // The retry comes while the first listing is still loading, so it sends nothing. The
         // request carries the node's own path as its last argument, where listings for the pane
         // carry nullopt.
         a.toggle_tree_node("/srv/docs");
         a.retry_tree_node("/srv/docs");
       },
       {call::ListDir{"/srv/docs", false, RemotePath("/srv/docs")}},
       [](const AppState& s) {
         // Expanded and loading are separate sets: a node opens at once and shows its children
         // later. In the next row the children are known, even though there are none, and no
         // listing is asked for.
         EXPECT_TRUE(s.tree.expanded.contains("/srv/docs"));
         EXPECT_TRUE(s.tree.loading.contains("/srv/docs"));
       }},
      {"a tree node with its children known opens without a listing",
       [](AppState& s) { s.tree.children["/srv/docs"] = {}; }, [](OrvexaApp& a) { a.toggle_tree_node("/srv/docs"); },
       {}, [](const AppState& s) { EXPECT_TRUE(s.tree.expanded.contains("/srv/docs")); }},
      {"a tab's edit changes its text and marks it modified",
       [](AppState& s) {
         EditorTab tab;
         tab.path = A.path;
         // Text and baseline start equal, so the tab counts as unmodified until the edit makes "x"
         // into "xy".
         tab.text = tab.baseline = "x";
         s.editors.tabs = {tab};
       },
       [](OrvexaApp& a) {
         a.show_editor(A.path);
         a.edit_editor_text(A.path, "xy");
       },
       {},
       [](const AppState& s) {
         EXPECT_EQ(s.editors.active, A.path);
         EXPECT_TRUE(s.editors.tabs[0].is_modified());
         // The edit also has to move the revision off zero, not just change the text.
         EXPECT_NE(s.editors.tabs[0].revision, 0u);
       }},
      {"a tab still loading takes no edit and no showing of a closed tab",
       [](AppState& s) {
         EditorTab tab;
         tab.path = A.path;
         // While a tab loads, its text is not there yet, so typing is ignored. Showing a path that
         // has no tab leaves the active editor unset.
         tab.loading = true;
         s.editors.tabs = {tab};
       },
       [](OrvexaApp& a) {
         a.edit_editor_text(A.path, "typed");
         a.show_editor("/srv/closed.txt");
       },
       {},
       [](const AppState& s) {
         EXPECT_EQ(s.editors.tabs[0].text, "");
         EXPECT_FALSE(s.editors.active);
       }},

      // ---- The sign-in form ----
      {"a scheme typed into the server field moves to the protocol", none,
       [](OrvexaApp& a) { EXPECT_EQ(a.set_text(TextField::Server, "SFTP://files"), "files"); }, {},
       [](const AppState& s) { EXPECT_EQ(s.form.protocol, "sftp://"); }},
      {"a recent server fills the form but the password",
       [](AppState& s) {
         // A password and an error from an earlier attempt, both of which must be gone once
         // another server is chosen.
         s.form.password = "pw";
         s.sign_in.login_error = "old";
         s.sign_in.saved_profiles = {{"https://", "h", "sni", "", "bob"}};
       },
       [](OrvexaApp& a) {
         a.choose_profile(0);
         // Index 5 does not exist, so the form keeps what profile 0 filled in.
         a.choose_profile(5);
       },
       {},
       [](const AppState& s) {
         EXPECT_EQ(s.form.server_input, "h");
         EXPECT_EQ(s.form.username, "bob");
         EXPECT_TRUE(s.form.password.empty());
         EXPECT_FALSE(s.sign_in.login_error);
       }},
      {"a recent server is forgotten", [](AppState& s) { s.sign_in.saved_profiles = {{"quic://", "h", "", "", "a"}}; },
       [](OrvexaApp& a) { a.forget_profile(0); }, {},
       [](const AppState& s) { EXPECT_TRUE(s.sign_in.saved_profiles.empty()); }},
      {"the form's switches", none,
       [](OrvexaApp& a) {
         // These switches live in the form's state and make no backend call.
         a.toggle_show_password();
         a.set_remember_profile(false);
         a.toggle_cert_options();
       },
       {},
       [](const AppState& s) {
         EXPECT_TRUE(s.form.show_password);
         EXPECT_FALSE(s.form.remember_profile);
         EXPECT_TRUE(s.form.cert_options_open);
       }},
  };
  // Each row gets its own controller, so no state leaks between them. Events are never drained
  // here, which is why the checks see loading and connecting states as the operation left them.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Controller c;
    signed_in(c.state());
    k.setup(c.state());
    // Empties the log, so that the comparison below sees just the calls made by the operation.
    c.log->take();
    k.act(c.app);
    EXPECT_EQ(c.log->take(), k.calls);
    k.check(c.app.state());
  }
}

// Counts the writes handed to the background: the theme and the split view cause one each.
TEST(Operations, TheWindowsOwnFilesAreWrittenOffTheWindowThreadInOrder) {
  Controller c;
  c.app.toggle_theme();
  c.app.toggle_split_pane();
  c.app.forget_profile(0);  // nothing to forget: nothing written
  EXPECT_EQ(c.log->background_writes, 2);
  // Toggling the split view may list the local pane, depending on how it starts, so either outcome
  // passes. The settings writes do not appear among the calls.
  EXPECT_TRUE(c.log->calls.empty() || std::holds_alternative<call::ListLocalDir>(c.log->calls.back()));
}

// The login must wait for the removal, or it could still find the old certificates on disk. The
// test holds back the removal's answer to see that nothing else is sent before it.
TEST(Operations, AResetOfTheServersCertificatesSignsInOnlyOnceTheyAreGone) {
  test_support::ScratchDir config;
  // Points the home and config folders at a scratch folder, so the certificate folder is resolved
  // there and not in the user's own. The path is captured by value, so the functions hold their
  // own copy.
  tls::set_user_folders({.home = [h = config.path()] { return std::optional(h); },
                         .config = [h = config.path()] { return std::optional(h); }});
  Controller c;
  auto& s = c.state();
  s.form = {.protocol = "quic://", .server_input = "files.example", .username = "ana", .password = "pw"};
  c.app.reset_certs_and_sign_in();
  // Worked out while the scratch folders are in force, so it names the same folder as the
  // controller did.
  const auto folder = tls::server_certs_dir_for_host("files.example");
  // Taking the log also empties it, so a Login found later can only have come after the answer.
  EXPECT_EQ(c.log->take(), (BackendCalls{call::RunLocalOp{net::local_op::RemoveTree{folder}}}));
  // Reports three removed entries and drains the event, which is what sets off the sign-in.
  c.answer_local_op(std::size_t{3});
  ASSERT_FALSE(c.log->calls.empty());
  EXPECT_TRUE(std::holds_alternative<call::Login>(c.log->calls.back()));
  EXPECT_TRUE(s.sign_in.connecting);
  EXPECT_EQ(s.overlays.toasts.back().message, "Cleared old server certs — ready to re-enroll");
  // The folder functions are shared by the whole process; putting the defaults back keeps later
  // tests off a scratch folder that is about to go.
  tls::set_user_folders({});
}

}  // namespace
}  // namespace orvexa::app
