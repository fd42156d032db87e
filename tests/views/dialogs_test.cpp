// The file-operation dialogs and the server trust dialog, drawn headless over the fake backend:
// what a confirm sends or does on the disk, what Cancel and a refused name leave alone.

#include "scratch_dir.hpp"
#include "ui/dialogs/dialog_parts.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvexa {
namespace {

namespace fs = std::filesystem;
using app::PaneSide;
using testing::BackendCalls;
using testing::ViewHarness;
namespace call = testing::call;

constexpr const char* kCreate = "Create";
constexpr const char* kCancel = "Cancel";

// Each test gets its own scratch folder as the local pane's open folder and a fake backend behind
// the remote one. Dialogs are opened by writing them into the app state, then worked through the
// keyboard and their buttons; what follows is read from the backend log, the disk and the state.
class Dialogs : public ::testing::Test {
 protected:
  Dialogs() {
    state_of(w.app()).remote.dir = "/srv/data";
    state_of(w.app()).local.dir = scratch.path();
    // The local operations run on the real disk and answer in the next frame.
    w.log->run_local_work = true;
  }

  // Replaces whatever dialog is open, which the loops below rely on where a dialog stays up. An
  // auto-sized ImGui window takes its size from the frame before, so two frames are drawn before a
  // test types or clicks.
  void open(app::ModalState modal) {
    state_of(w.app()).overlays.modal = std::move(modal);
    w.frame();
    w.frame();
  }

  template <typename T>
  T* dialog() {
    // Null both when no dialog is open and when another kind is. The pointer leads into the app
    // state and must not be used once the dialog is replaced or closed.
    return state_of(w.app()).overlays.modal ? std::get_if<T>(&*state_of(w.app()).overlays.modal) : nullptr;
  }

  // The stream is a temporary, so the file is closed and complete at the end of this statement. An
  // existing file is overwritten.
  void write_file(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared ahead of w, so it is there before the window and goes after it.
  test_support::ScratchDir scratch;
  ViewHarness w{ViewHarness::Start::SignedOut};
};

TEST_F(Dialogs, CreateOnTheServerSendsTheTrimmedNameJoinedToTheOpenFolder) {
  struct Case {
    app::ModalState modal;
    bool by_enter;
    testing::BackendCall expected;
  };
  // Outer blanks go, inner ones stay: "  two words " becomes "two words" and is joined to
  // "/srv/data". One case confirms by button, the other by Enter, and both must end in a single
  // request.
  const std::vector<Case> cases = {
      {app::modal::NewFolder{.name = "", .side = PaneSide::Remote}, false, call::CreateDir{"/srv/data/two words"}},
      {app::modal::NewFile{.name = "", .side = PaneSide::Remote}, true, call::CreateFile{"/srv/data/two words"}},
  };
  for (const auto& c : cases) {
    open(c.modal);
    w.type("  two words ");
    if (c.by_enter) {
      w.key(app::key::Enter);
    } else {
      w.click(kCreate);
    }
    EXPECT_EQ(w.backend().take(), BackendCalls{c.expected});
    EXPECT_FALSE(state_of(w.app()).overlays.modal) << "the dialog closes";
  }
}

TEST_F(Dialogs, ABlankNameDoesNothingAndKeepsTheDialog) {
  open(app::modal::NewFolder{.name = "", .side = PaneSide::Remote});
  w.type("   ");
  w.click(kCreate);
  w.key(app::key::Enter);
  EXPECT_TRUE(w.backend().take().empty());
  ASSERT_NE(dialog<app::modal::NewFolder>(), nullptr);
  // The field keeps its three blanks: trimming does not reach back into the dialog.
  EXPECT_EQ(dialog<app::modal::NewFolder>()->name, "   ");
}

TEST_F(Dialogs, CancelClosesWithoutAnyRequest) {
  open(app::modal::Rename{.path = app::PanePath{remote_path::RemotePath{"/srv/data/a.txt"}}, .new_name = "b.txt"});
  w.click(kCancel);
  EXPECT_TRUE(w.backend().take().empty());
  EXPECT_FALSE(state_of(w.app()).overlays.modal);
}

// A dialog keeps its name field focused; buttons drawn before it in the frame (the toolbar's)
// still take a click, and typing after a click on the field goes on in the field.
TEST_F(Dialogs, ButtonsOutsideADialogWithANameFieldTakeAClick) {
  const std::vector<app::ModalState> dialogs = {
      app::modal::NewFolder{.name = "", .side = PaneSide::Remote},
      app::modal::Rename{.path = app::PanePath{remote_path::RemotePath{"/srv/data/a.txt"}}, .new_name = "a.txt"},
      app::modal::Compress{.paths = {"/srv/data/a"}, .archive_name = ""},
  };
  // The fixture starts signed out, and the About button belongs to the toolbar of the signed-in
  // window.
  state_of(w.app()).sign_in.logged_in = true;
  for (const bool pointer_rests_there : {false, true}) {
    for (const auto& d : dialogs) {
      SCOPED_TRACE(::testing::Message() << d.index() << (pointer_rests_there ? ", pointer resting on About" : ""));
      // The button must have been drawn before find() can give its place.
      w.frame();
      // The dialog may open (and its field take the keyboard) while the pointer rests on the
      // button, which it then clicks without moving.
      if (pointer_rests_there) { const auto at = w.find("ⓘ About")->centre(); ImGui::GetIO().MousePos = {at.x, at.y}; }
      open(d);
      w.type("x");
      // Without the keyboard in the field the click would prove nothing about the case tested
      // here.
      ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the name field has the keyboard";
      w.click("ⓘ About");
      ASSERT_TRUE(state_of(w.app()).overlays.modal);
      EXPECT_TRUE(std::holds_alternative<app::modal::About>(*state_of(w.app()).overlays.modal));
    }
  }

  open(app::modal::NewFolder{.name = "", .side = PaneSide::Remote});
  w.type("ab");
  // The click must neither select the text nor leave the caret ahead of it, or the next letter
  // would not make "abc".
  w.click("##name");
  w.type("c");
  ASSERT_NE(dialog<app::modal::NewFolder>(), nullptr);
  EXPECT_EQ(dialog<app::modal::NewFolder>()->name, "abc");
}

// A name that would reach outside the open folder is refused in the dialog with a reason, for
// every dialog that takes a name, on either pane.
TEST_F(Dialogs, NamesThatLeaveTheFolderAreRefusedWithAReason) {
  // The length is given for the last name because a plain literal would end at its zero byte and
  // leave "nul", an ordinary name. The dots are refused since they name the folder itself and its
  // parent.
  const std::vector<std::string> refused = {"a/b", "/etc", "..", ".", "../up", std::string("nul\0byte", 8)};
  const auto rename_remote = [](std::string name) -> app::ModalState {
    return app::modal::Rename{.path = app::PanePath{remote_path::RemotePath{"/srv/data/a.txt"}},
                              .new_name = std::move(name)};
  };
  const auto rename_local = [&](std::string name) -> app::ModalState {
    return app::modal::Rename{.path = app::PanePath{scratch / "a.txt"}, .new_name = std::move(name)};
  };
  const auto folder = [](PaneSide side) {
    return [side](std::string name) -> app::ModalState { return app::modal::NewFolder{std::move(name), side}; };
  };
  const auto compress = [](std::string name) -> app::ModalState {
    return app::modal::Compress{.paths = {"/srv/data/a.txt"}, .archive_name = std::move(name)};
  };
  // The local rename has a real source, so a refused name that slipped through would be seen on
  // the disk.
  write_file(scratch / "a.txt", "keep");

  struct Opener {
    const char* what;
    std::function<app::ModalState(std::string)> make;
    const char* confirm;
    PaneSide side;
  };
  const std::vector<Opener> openers = {
      {"new remote folder", folder(PaneSide::Remote), kCreate, PaneSide::Remote},
      {"new local folder", folder(PaneSide::Local), kCreate, PaneSide::Local},
      {"remote rename", rename_remote, "Rename", PaneSide::Remote},
      {"local rename", rename_local, "Rename", PaneSide::Local},
      {"compress", compress, "Create Archive", PaneSide::Remote},
  };
  for (const auto& o : openers) {
    for (const auto& name : refused) {
      SCOPED_TRACE(std::string(o.what) + ": " + name);
      open(o.make(name));
      // The expected text is asked from app::name_problem for the same pane, so the test checks
      // that the dialog shows the reason without fixing its wording. No reason at all would mean
      // that the name is allowed.
      const auto reason = app::name_problem(name, o.side);
      ASSERT_TRUE(reason);
      EXPECT_TRUE(w.shows(*reason)) << "the reason is shown under the field";
      w.click(o.confirm);
      EXPECT_TRUE(w.backend().take().empty());
      EXPECT_TRUE(state_of(w.app()).overlays.modal) << "the dialog stays open";
    }
  }
  EXPECT_EQ(read_file(scratch / "a.txt"), "keep");
  // A default directory_iterator is the end, so this counts the entries of the scratch folder:
  // a.txt and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(state_of(w.app()).overlays.toasts.empty());
}

TEST_F(Dialogs, ADialogKeepsItsSizeAndPlaceWhileAReasonComesAndGoes) {
  open(app::modal::NewFolder{.name = "", .side = PaneSide::Remote});
  const auto window_rect = [&] {
    for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows) {
      // ImGui takes the id from the part after ###, so the title before it may vary. Windows no
      // longer drawn stay in ImGui's list, so Active picks the one on screen now.
      if (std::string_view(win->Name).find("###modal") != std::string_view::npos && win->Active) {
        return app::Rect{{win->Pos.x, win->Pos.y}, {win->Pos.x + win->Size.x, win->Pos.y + win->Size.y}};
      }
    }
    ADD_FAILURE() << "no dialog";
    return app::Rect{};
  };
  const app::Rect before = window_rect();
  w.type("a/b");
  // A window that grew with its content would show it only a frame later, so the extra frame makes
  // a jump visible to the comparison.
  w.frame();
  ASSERT_TRUE(w.shows_starting("A name cannot contain"));
  EXPECT_EQ(window_rect(), before);
  // Three steps for three characters: the slash is gone after the second, and the third leaves the
  // empty field the test began with.
  w.key(app::key::Backspace);
  w.key(app::key::Backspace);
  w.key(app::key::Backspace);
  w.frame();
  EXPECT_FALSE(w.shows_starting("A name cannot contain"));
  EXPECT_EQ(window_rect(), before);
}

TEST_F(Dialogs, LocalCreateMakesTheItemOrReportsWhyNot) {
  open(app::modal::NewFolder{.name = "made", .side = PaneSide::Local});
  w.click(kCreate);
  EXPECT_TRUE(fs::is_directory(scratch / "made"));
  EXPECT_FALSE(state_of(w.app()).overlays.modal);

  write_file(scratch / "notes.txt", "old text");
  // The blanks are trimmed before the file is made, so this meets the existing notes.txt.
  open(app::modal::NewFile{.name = " notes.txt ", .side = PaneSide::Local});
  w.click(kCreate);
  EXPECT_EQ(read_file(scratch / "notes.txt"), "old text") << "an existing file is left as it was";
  ASSERT_EQ(state_of(w.app()).overlays.toasts.size(), 1u);
  // Only the start is fixed; the rest is the reason for the failure, which may differ between
  // systems.
  EXPECT_TRUE(state_of(w.app()).overlays.toasts[0].message.starts_with("Create file failed: ")) << state_of(w.app()).overlays.toasts[0].message;
  EXPECT_EQ(state_of(w.app()).overlays.toasts[0].kind, app::ToastKind::Error);
  EXPECT_FALSE(state_of(w.app()).overlays.modal) << "the dialog closes after a local failure too";
  // Both went to the backend's local work, never to the server; only the success re-lists.
  EXPECT_EQ(w.backend().take(),
            (BackendCalls{call::RunLocalOp{net::local_op::CreateFolder{scratch / "made"}},
                          call::ListLocalDir{scratch.path(), false},
                          call::RunLocalOp{net::local_op::CreateFile{scratch / "notes.txt"}}}));
}

TEST_F(Dialogs, RemoteRenameStaysInTheItemsFolder) {
  open(app::modal::Rename{.path = app::PanePath{remote_path::RemotePath{"/srv/data/a.txt"}}, .new_name = "a.txt"});
  // The typed text replaces the name in the field rather than adding to it, and is trimmed:
  // "a.txt" becomes "b.txt".
  w.type(" b.txt ");
  w.click("Rename");
  EXPECT_EQ(w.backend().take(), (BackendCalls{call::Rename{"/srv/data/a.txt", "/srv/data/b.txt"}}));

  // The root has no parent to rename within: the dialog closes and nothing is sent.
  open(app::modal::Rename{.path = app::PanePath{remote_path::RemotePath{"/"}}, .new_name = "x"});
  w.click("Rename");
  EXPECT_TRUE(w.backend().take().empty());
  EXPECT_FALSE(state_of(w.app()).overlays.modal);
}

TEST_F(Dialogs, LocalRenameNeverReplacesAnotherItem) {
  write_file(scratch / "a.txt", "a");
  write_file(scratch / "b.txt", "b");
  // A plain POSIX rename would silently replace b.txt, so the operation must refuse a name that is
  // taken.
  open(app::modal::Rename{.path = app::PanePath{scratch / "a.txt"}, .new_name = "b.txt"});
  w.click("Rename");
  EXPECT_EQ(read_file(scratch / "a.txt"), "a");
  EXPECT_EQ(read_file(scratch / "b.txt"), "b");
  ASSERT_EQ(state_of(w.app()).overlays.toasts.size(), 1u);
  EXPECT_TRUE(state_of(w.app()).overlays.toasts[0].message.starts_with("Rename failed: ")) << state_of(w.app()).overlays.toasts[0].message;

  open(app::modal::Rename{.path = app::PanePath{scratch / "a.txt"}, .new_name = "c.txt"});
  w.click("Rename");
  EXPECT_FALSE(fs::exists(scratch / "a.txt"));
  EXPECT_EQ(read_file(scratch / "c.txt"), "a");
}

TEST_F(Dialogs, RemoteDeleteIsPermanentAndOnlyByClick) {
  state_of(w.app()).remote.selection = {"/srv/data/a", "/srv/data/b"};
  open(app::modal::Delete{.paths = {remote_path::RemotePath{"/srv/data/a"}, remote_path::RemotePath{"/srv/data/b"}},
                          .side = PaneSide::Remote});
  EXPECT_TRUE(w.shows("Delete Permanently"));
  w.key(app::key::Enter);
  EXPECT_TRUE(w.backend().take().empty()) << "Enter never deletes";
  w.click("Delete Permanently");
  // False asks for a permanent delete; the menu's trash item sends true. Both paths go in one
  // call.
  EXPECT_EQ(w.backend().take(), (BackendCalls{call::DeleteItems{{"/srv/data/a", "/srv/data/b"}, false}}));
  EXPECT_TRUE(state_of(w.app()).remote.selection.empty());
  EXPECT_FALSE(state_of(w.app()).overlays.modal);
}

TEST_F(Dialogs, LocalDeleteStopsAtTheFirstFailureAndKeepsTheSelection) {
  write_file(scratch / "one", "1");
  fs::create_directories(scratch / "two" / "inner");
  write_file(scratch / "three", "3");
  // The order matters: "one" and "two" are deleted, "missing" fails, and "three" must then
  // survive. "two" holds a folder, so its contents must go with it.
  const std::vector<app::PanePath> paths = {scratch / "one", scratch / "two", scratch / "missing", scratch / "three"};
  state_of(w.app()).local.selection = {scratch / "one", scratch / "two"};
  open(app::modal::Delete{.paths = paths, .side = PaneSide::Local});
  w.click("Delete Permanently");
  EXPECT_FALSE(fs::exists(scratch / "one"));
  EXPECT_FALSE(fs::exists(scratch / "two"));
  EXPECT_TRUE(fs::exists(scratch / "three")) << "nothing after the failure is touched";
  ASSERT_EQ(state_of(w.app()).overlays.toasts.size(), 1u);
  EXPECT_TRUE(state_of(w.app()).overlays.toasts[0].message.starts_with("Delete failed: ")) << state_of(w.app()).overlays.toasts[0].message;
  // The selection is kept whole after a failure, even for the paths already deleted; the run
  // without a failure below clears it.
  EXPECT_EQ(state_of(w.app()).local.selection.size(), 2u);

  open(app::modal::Delete{.paths = {scratch / "three"}, .side = PaneSide::Local});
  w.click("Delete Permanently");
  EXPECT_FALSE(fs::exists(scratch / "three"));
  EXPECT_EQ(state_of(w.app()).overlays.toasts.back().message, "Deleted 1 local item(s)");
  // The whole selection goes, though "three" was not part of it.
  EXPECT_TRUE(state_of(w.app()).local.selection.empty());
}

TEST_F(Dialogs, CompressNamesTheArchiveWithItsSuffix) {
  struct Case {
    std::string typed;
    std::string archive;
  };
  // A name without .tar.gz or .tgz gets .tar.gz added: "backup" becomes "backup.tar.gz". A name
  // with either ending stays as it is. The archive is placed in "/srv/data", beside the items it
  // packs.
  const std::vector<Case> cases = {
      {"backup", "/srv/data/backup.tar.gz"},
      {"  spaced name  ", "/srv/data/spaced name.tar.gz"},
      {"site.tgz", "/srv/data/site.tgz"},
      {"site.tar.gz", "/srv/data/site.tar.gz"},
      {"SITE.TGZ", "/srv/data/SITE.TGZ.tar.gz"},  // the suffix check is case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    open(app::modal::Compress{.paths = {"/srv/data/a", "/srv/data/b"}, .archive_name = c.typed});
    w.key(app::key::Enter);
    EXPECT_EQ(w.backend().take(),
              (BackendCalls{call::CompressRemote{{"/srv/data/a", "/srv/data/b"}, remote_path::RemotePath{c.archive}}}));
    EXPECT_FALSE(state_of(w.app()).overlays.modal);
  }
}

TEST_F(Dialogs, TrustEnrollsWithTheFormAsItIsAndTheFingerprintShown) {
  auto& a = w.app();
  // Each field has blanks around it. They are trimmed from the protocol, address, server name and
  // user, but the password is sent exactly as typed, since blanks may be part of it.
  state_of(a).form.protocol = " quic:// ";
  state_of(a).form.server_input = " 10.0.0.5:4433 ";
  state_of(a).form.tls_server_name = " files.example ";
  state_of(a).form.username = " alice ";
  state_of(a).form.password = "  secret  ";
  state_of(a).sign_in.login_error = "an old error";
  open(app::modal::TrustServer{.server_address = "quic://10.0.0.5:4433",
                               .host = "10.0.0.5",
                               .certs_dir = scratch / "servers" / "10.0.0.5",
                               .fingerprint = "SHA256:AB:CD"});
  EXPECT_TRUE(w.shows("✓ Trust & Enroll Device"));
  w.key(app::key::Enter);
  EXPECT_TRUE(w.backend().take().empty()) << "Enter never trusts";
  EXPECT_TRUE(state_of(a).overlays.modal);

  // Typed after the dialog opened: the enrollment takes the form as it is at the click.
  state_of(a).form.server_input = "10.0.0.6";
  w.click("✓ Trust & Enroll Device");
  // Protocol, address, names and password come from the form, the certificate folder and the
  // fingerprint from the dialog, so the enrollment carries the very fingerprint the user was
  // shown.
  EXPECT_EQ(w.backend().take(),
            (BackendCalls{call::EnrollAndLogin{"quic://", "10.0.0.6", "files.example", scratch / "servers" / "10.0.0.5",
                                               "SHA256:AB:CD", "alice", "  secret  "}}));
  // Set by the click itself, before an answer from the server, and the error of the last try is
  // cleared with it.
  EXPECT_TRUE(state_of(a).sign_in.connecting);
  EXPECT_FALSE(state_of(a).sign_in.login_error);
  EXPECT_FALSE(state_of(a).overlays.modal);
}

TEST_F(Dialogs, CancellingTheTrustDialogStartsNothing) {
  open(app::modal::TrustServer{.server_address = "quic://h:4433", .host = "h", .certs_dir = "/c", .fingerprint = "SHA256:00"});
  w.click(kCancel);
  EXPECT_TRUE(w.backend().take().empty());
  // Trusting would have set this flag; cancelling leaves it off.
  EXPECT_FALSE(state_of(w.app()).sign_in.connecting);
  EXPECT_FALSE(state_of(w.app()).overlays.modal);
}

}  // namespace
}  // namespace orvexa
