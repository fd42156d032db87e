/*
 * Feeds single frames of key presses and pasted text to the shortcut handler and checks the
 * backend calls and the state that follow. Window supplies a signed-in controller with known rows;
 * press() runs one frame and then applies the queued answers. Single-key behaviour sits in one
 * table, each case run on a fresh Window, while saving and pasting need more setup and have their
 * own tests. Precedence is the common theme: an open dialog, a focused text field or a shown
 * editor tab keeps keys from the panes.
 */
#include "controller.hpp"
#include "scratch_dir.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace orvexa::app {
namespace {

using testing::BackendCalls;
using testing::Controller;
using testing::entry;
namespace call = testing::call;
namespace fs = std::filesystem;
using protocol::EntryKind;

FrameInput keys(std::vector<int> pressed, KeyModifiers mods = {}) {
  FrameInput in;
  in.keys_pressed = std::move(pressed);
  in.modifiers = mods;
  return in;
}
constexpr KeyModifiers CMD{.ctrl = true, .command = true};
constexpr KeyModifiers ALT{.alt = true};
constexpr KeyModifiers SHIFT{.shift = true};

// Signed in at /srv with three remote rows and two local ones; /srv/hidden is selected but
// filtered out of the shown rows.
struct Window {
  Window() {
    state_of(c.app).sign_in.logged_in = true;
    state_of(c.app).remote.dir = RemotePath("/srv");
    state_of(c.app).session.remote_root = RemotePath("/");
    state_of(c.app).local.dir = "/home/ana";
    testing::show(c.app, {.local = std::vector{entry("/home/ana/Docs", EntryKind::Directory), entry("/home/ana/n.txt")},
                          .remote = std::vector{entry("/srv/a.txt"), entry("/srv/b.txt"), entry("/srv/www", EntryKind::Directory)}});
  }
  // The keys of one frame, and whatever the backend answers to them.
  void press(const FrameInput& in) {
    // Applying one answer may queue another, so the loop runs until the queue is empty. Recorded
    // calls stay in the log for the test to take.
    c.app.handle_shortcuts(in);
    while (!c.log->queued.empty()) c.app.process_backend_events();
  }

  Controller c;
};

// HIDDEN is not among the rows Window shows. Cases put it in the selection to check that a key
// acts on selected rows only while they are shown.
const RemotePath A("/srv/a.txt"), B("/srv/b.txt"), WWW("/srv/www"), HIDDEN("/srv/hidden");

TEST(Shortcuts, EachKeyDoesItsOneThing) {
  using Setup = std::function<void(OrvexaApp&)>;
  using Check = std::function<void(OrvexaApp&)>;
  const Setup none = [](OrvexaApp&) {};
  const Check nothing = [](OrvexaApp&) {};
  // calls must match the whole log in order, so an empty list means that the backend was not asked
  // for anything. Selection cases combine the selected set with the shown rows: with /srv/a.txt
  // and /srv/hidden selected, Delete sends DeleteItems for /srv/a.txt alone, and F2 counts
  // /srv/b.txt plus the hidden row as one row and opens the dialog.
  struct Case {
    const char* name;
    Setup setup;
    FrameInput input;
    BackendCalls calls;
    Check check;
  } cases[] = {
      {"F5 re-lists both panes", none, keys({key::F5}),
       {call::ListDir{RemotePath("/srv"), false, std::nullopt}, call::ListLocalDir{"/home/ana", false}}, nothing},
      {"Ctrl+H shows hidden items and re-lists", none, keys({key::H}, CMD),
       {call::ListDir{RemotePath("/srv"), true, std::nullopt}, call::ListLocalDir{"/home/ana", true}},
       [](OrvexaApp& a) { EXPECT_TRUE(state_of(a).view.show_hidden); }},
      {"Ctrl+L edits the remote address", none, keys({key::L}, CMD), {},
       [](OrvexaApp& a) {
         EXPECT_TRUE(state_of(a).remote.editing_path);
         EXPECT_EQ(state_of(a).remote.path_text, "/srv");
       }},
      {"Ctrl+L edits the local address when that pane is active",
       [](OrvexaApp& a) { state_of(a).view.active_pane = PaneSide::Local; }, keys({key::L}, CMD), {},
       [](OrvexaApp& a) {
         EXPECT_TRUE(state_of(a).local.editing_path);
         EXPECT_FALSE(state_of(a).remote.editing_path);
         EXPECT_EQ(state_of(a).local.path_text, "/home/ana");
       }},
      {"the server pane is the target while the split view is off",
       [](OrvexaApp& a) {
         state_of(a).view.active_pane = PaneSide::Local;
         // active_pane can still say Local while the split view is off, so the target has to be
         // worked out from both fields.
         state_of(a).view.split_local_pane = false;
       },
       keys({key::L}, CMD), {}, [](OrvexaApp& a) { EXPECT_TRUE(state_of(a).remote.editing_path); }},
      {"Ctrl+A selects every shown row", [](OrvexaApp& a) { state_of(a).remote.selection = {HIDDEN}; }, keys({key::A}, CMD), {},
       [](OrvexaApp& a) { EXPECT_EQ(state_of(a).remote.selection, (std::set{A, B, WWW})); }},
      {"F2 renames the one shown selected row",
       [](OrvexaApp& a) { state_of(a).remote.selection = {B, HIDDEN}; }, keys({key::F2}), {},
       [](OrvexaApp& a) {
         // An ASSERT in a lambda leaves just the lambda. It guards the dereference below, and the
         // loop finds the failure through HasFailure().
         ASSERT_TRUE(state_of(a).overlays.modal);
         const auto& r = std::get<modal::Rename>(*state_of(a).overlays.modal);
         EXPECT_EQ(r.path, PanePath(B));
         EXPECT_EQ(r.new_name, "b.txt");
       }},
      {"F2 with two shown rows selected does nothing", [](OrvexaApp& a) { state_of(a).remote.selection = {A, B}; },
       keys({key::F2}), {}, [](OrvexaApp& a) { EXPECT_FALSE(state_of(a).overlays.modal); }},
      {"Delete trashes the shown selected rows at once", [](OrvexaApp& a) { state_of(a).remote.selection = {A, HIDDEN}; },
       keys({key::Delete}), {call::DeleteItems{{A}, true}},
       [](OrvexaApp& a) { EXPECT_TRUE(state_of(a).remote.selection.empty()); }},
      {"Shift+Delete asks before deleting for good", [](OrvexaApp& a) { state_of(a).remote.selection = {A, B}; },
       keys({key::Delete}, SHIFT), {},
       [](OrvexaApp& a) {
         // Permanent deletion stops at the dialog: the expected calls are empty, and the dialog
         // carries the paths, the pane and the permanent flag.
         const auto& d = std::get<modal::Delete>(*state_of(a).overlays.modal);
         EXPECT_EQ(d.paths, (std::vector<PanePath>{A, B}));
         EXPECT_EQ(d.side, PaneSide::Remote);
         EXPECT_TRUE(d.permanent);
       }},
      {"Delete of only hidden rows does nothing", [](OrvexaApp& a) { state_of(a).remote.selection = {HIDDEN}; },
       keys({key::Delete}), {}, [](OrvexaApp& a) { EXPECT_EQ(state_of(a).remote.selection.size(), 1u); }},
      {"Delete in the local pane always asks",
       [](OrvexaApp& a) {
         // Shift is not pressed here, yet a dialog opens: trashing at once is for the server pane.
         state_of(a).view.active_pane = PaneSide::Local;
         state_of(a).local.selection = {"/home/ana/n.txt"};
       },
       keys({key::Delete}), {},
       [](OrvexaApp& a) {
         const auto& d = std::get<modal::Delete>(*state_of(a).overlays.modal);
         EXPECT_EQ(d.paths, (std::vector<PanePath>{fs::path("/home/ana/n.txt")}));
         EXPECT_EQ(d.side, PaneSide::Local);
       }},
      {"Backspace goes up", none, keys({key::Backspace}),
       {call::FetchDiskUsage{RemotePath("/")}, call::ListDir{RemotePath("/"), false, std::nullopt}}, nothing},
      {"Backspace at the root does nothing", [](OrvexaApp& a) { state_of(a).session.remote_root = RemotePath("/srv"); },
       keys({key::Backspace}), {}, nothing},
      {"Alt+Left goes back", [](OrvexaApp& a) { state_of(a).remote.back = {RemotePath("/old")}; }, keys({key::Left}, ALT),
       {call::FetchDiskUsage{RemotePath("/old")}, call::ListDir{RemotePath("/old"), false, std::nullopt}}, nothing},
      {"Left without Alt does nothing", [](OrvexaApp& a) { state_of(a).remote.back = {RemotePath("/old")}; },
       keys({key::Left}), {}, nothing},
      {"Alt+Enter shows the selected row's properties", [](OrvexaApp& a) { state_of(a).remote.selection = {HIDDEN, B}; },
       keys({key::Enter}, ALT), {call::FetchRemoteProperties{B}}, nothing},
      {"Alt+Enter without a shown selection shows the folder's", [](OrvexaApp& a) { state_of(a).remote.selection = {HIDDEN}; },
       keys({key::Enter}, ALT), {call::FetchRemoteProperties{RemotePath("/srv")}}, nothing},
      {"Enter opens the one selected folder", [](OrvexaApp& a) { state_of(a).remote.selection = {WWW}; }, keys({key::Enter}),
       {call::FetchDiskUsage{WWW}, call::ListDir{WWW, false, std::nullopt}}, nothing},
      {"Enter on a selected row that is not shown does nothing", [](OrvexaApp& a) { state_of(a).remote.selection = {HIDDEN}; },
       keys({key::Enter}), {}, nothing},
      {"Ctrl+S outside the editor does nothing else", [](OrvexaApp& a) { state_of(a).remote.selection = {A}; },
       keys({key::S, key::Delete}, CMD), {}, nothing},
      {"a text field keeps the keys", [](OrvexaApp& a) { state_of(a).remote.selection = {A}; },
       [] {
         // Delete would trash the selected row and F5 would list both panes; with a text field
         // focused neither may happen.
         auto in = keys({key::Delete, key::F5});
         in.text_field_focused = true;
         return in;
       }(),
       {}, nothing},
      {"an open dialog keeps every key but Escape", [](OrvexaApp& a) { state_of(a).overlays.modal = modal::About{}; },
       keys({key::F5}), {}, [](OrvexaApp& a) { EXPECT_TRUE(state_of(a).overlays.modal); }},
      {"Escape closes the dialog and nothing else runs", [](OrvexaApp& a) { state_of(a).overlays.modal = modal::About{}; },
       keys({key::Escape, key::F5}), {}, [](OrvexaApp& a) { EXPECT_FALSE(state_of(a).overlays.modal); }},
      {"Escape closes the menu first",
       [](OrvexaApp& a) {
         // With a menu and a dialog both open, one Escape closes just the menu, so closing both
         // takes two presses.
         state_of(a).overlays.modal = modal::About{};
         state_of(a).overlays.context_menu = ContextMenu{};
       },
       keys({key::Escape}), {},
       [](OrvexaApp& a) {
         EXPECT_FALSE(state_of(a).overlays.context_menu);
         EXPECT_TRUE(state_of(a).overlays.modal);
       }},
      {"other keys work while the menu is open", [](OrvexaApp& a) { state_of(a).overlays.context_menu = ContextMenu{}; },
       keys({key::F5}), {call::ListDir{RemotePath("/srv"), false, std::nullopt}, call::ListLocalDir{"/home/ana", false}},
       nothing},
  };
  for (const auto& k : cases) {
    Window w;
    k.setup(w.c.app);
    w.press(k.input);
    EXPECT_EQ(w.c.log->take(), k.calls) << k.name;
    k.check(w.c.app);
    // The checks inside the lambdas do not know their case, so its name is added here.
    // HasFailure() covers the whole test so far and would stay true for later cases, hence the
    // return at the first failing one.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "in case: " << k.name;
      return;
    }
  }
}

TEST(Shortcuts, CtrlSSavesTheShownEditorTabEvenFromItsTextField) {
  Window w;
  EditorTab tab;
  tab.path = A;
  tab.text = "edited";
  state_of(w.c.app).editors.tabs.push_back(tab);
  state_of(w.c.app).editors.active = A;
  // Ctrl+S is the exception to the text field rule, since the editor's text is itself typed in
  // one. It also uses up the frame: F5 pressed with it lists nothing.
  auto in = keys({key::S, key::F5}, CMD);
  in.text_field_focused = true;
  w.press(in);
  EXPECT_EQ(w.c.log->take(), (BackendCalls{call::SaveFileText{A, "edited"}}));

  // While a tab is shown, the pane keys rest.
  w.press(keys({key::F5}));
  EXPECT_TRUE(w.c.log->calls.empty());

  // A tab still loading does not hold the file's text yet, so Ctrl+S must send no write for it.
  state_of(w.c.app).editors.tabs[0].loading = true;
  w.press(keys({key::S}, CMD));
  EXPECT_TRUE(w.c.log->calls.empty());
}

TEST(Shortcuts, PastedPathsAreCopiedIntoTheLocalFolder) {
  test_support::ScratchDir dir;
  fs::create_directories(dir / "to");
  std::ofstream(dir / "one.txt") << "1";
  std::ofstream(dir / "two.txt") << "2";
  Window w;
  w.c.log->run_local_work = true;
  state_of(w.c.app).local.dir = dir / "to";
  state_of(w.c.app).view.active_pane = PaneSide::Local;
  auto in = keys({});
  // Two pasted texts in one frame. The first names no path and is passed over; the second holds
  // two paths, one per line, so two files are copied and one toast counts both.
  in.pasted_texts = {"no such path here", (dir / "one.txt").string() + "\n" + (dir / "two.txt").string()};
  w.press(in);
  EXPECT_TRUE(fs::exists(dir / "to" / "one.txt"));
  EXPECT_TRUE(fs::exists(dir / "to" / "two.txt"));
  ASSERT_EQ(state_of(w.c.app).overlays.toasts.size(), 1u);
  EXPECT_EQ(state_of(w.c.app).overlays.toasts[0].message, "Copied 2 local item(s)");
  // The target folder began empty, so two entries mean that the pane was listed again after the
  // copy.
  EXPECT_EQ(state_of(w.c.app).local.entries.size(), 2u);

  // Text that names nothing lets the keys of the same frame through.
  auto other = keys({key::F5});
  other.pasted_texts = {"nothing"};
  state_of(w.c.app).view.active_pane = PaneSide::Remote;
  w.c.log->take();
  w.press(other);
  // The pasted text goes to the backend with a line break after it, ahead of the keys in the log;
  // the F5 listings follow because no path was found. F5 lists both panes whichever is active, the
  // local one at the folder set above.
  EXPECT_EQ(w.c.log->take(), (BackendCalls{call::ReadPastedPaths{"nothing\n"},
                                           call::ListDir{RemotePath("/srv"), false, std::nullopt},
                                           call::ListLocalDir{dir / "to", false}}));
}

}  // namespace
}  // namespace orvexa::app
