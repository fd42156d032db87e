// Editor tabs: editing, saving, reloading, downloading and closing them, and the question
// asked before unsaved text would be dropped.

#include "app/app.hpp"
#include "local_fs/local_fs.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <utility>

namespace orvexa::app {

// The path identifies a tab. The pointer leads into the tab vector, so it must not be kept across
// opening or closing tabs.
const EditorTab* OrvexaApp::find_editor(const RemotePath& path) const {
  const auto& tabs = s_.editors.tabs;
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const EditorTab& t) { return t.path == path; });
  return it == tabs.end() ? nullptr : &*it;
}

EditorTab* OrvexaApp::editor(const RemotePath& path) {
  // Reuses the const search. Casting const away is sound because this method is not const, so the
  // tabs it reaches are not const objects.
  return const_cast<EditorTab*>(std::as_const(*this).find_editor(path));
}

void OrvexaApp::show_panes() { s_.editors.active.reset(); }

void OrvexaApp::show_editor(const RemotePath& path) {
  // An unknown path is ignored, so `active` is not set to a file without a tab.
  if (find_editor(path)) s_.editors.active = path;
}

void OrvexaApp::edit_editor_text(const RemotePath& path, const TextEdit& edit) {
  EditorTab* tab = editor(path);
  // A tab still loading or that failed to load shows no text to edit.
  if (tab == nullptr || tab->loading || tab->error || !edit.fits(tab->text)) return;
  // `fits` was checked against this same text above, so the range to replace lies inside it. Any
  // change to `text` is followed by text_changed.
  tab->text.replace(edit.offset, edit.erased, edit.inserted);
  tab->text_changed();
}

void OrvexaApp::save_editor_tab(const RemotePath& path) {
  EditorTab* tab = editor(path);
  if (tab == nullptr || !tab->can_save() || !backend_) return;
  // Without a connection the backend sends nothing and no answer would ever clear the mark.
  if (s_.sign_in.logged_in) tab->saving = tab->text;
  // Typing may go on while the save runs, which is why `saving` keeps the text as sent.
  backend_->save_file_text(path, tab->text);
}

void OrvexaApp::reload_editor(const RemotePath& path) {
  EditorTab* tab = editor(path);
  // With unsaved text this only opens the question; discard_edits_and_continue calls the method
  // again after the user agrees.
  if (tab == nullptr || ask_before_dropping_edits(modal::DiscardEdits::Then::Reload, path)) return;
  tab->loading = true;
  if (backend_) backend_->open_file_for_edit(path, EDIT_READ_LIMIT);
}

void OrvexaApp::download_editor_file(const RemotePath& path) {
  const EditorTab* tab = find_editor(path);
  if (tab == nullptr) return;
  // With the local pane shown the file goes into its open folder. Otherwise it goes to the
  // downloads folder, or to the local folder when the platform reports none.
  const std::filesystem::path folder =
      s_.view.split_local_pane ? s_.local.dir : platform::downloads_dir().value_or(s_.local.dir);
  auto target = local_fs::local_download_target(folder, tab->name);
  if (!target.ok()) {
    push_toast(target.error().full(), ToastKind::Error);
    return;
  }
  enqueue_download(path, false, *target);
}

void OrvexaApp::close_editor(const RemotePath& path) {
  if (ask_before_dropping_edits(modal::DiscardEdits::Then::CloseTab, path)) return;
  std::erase_if(s_.editors.tabs, [&](const EditorTab& t) { return t.path == path; });
  // Closing the shown tab leads back to the panes; closing another one leaves the view as it is.
  if (s_.editors.active == path) s_.editors.active.reset();
}

void OrvexaApp::sign_out() {
  // Nothing is torn down until the question is settled: with unsaved text in any tab the session
  // stays as it is.
  if (ask_before_dropping_edits(modal::DiscardEdits::Then::SignOut)) return;
  if (backend_) backend_->disconnect(true);
  s_.sign_in.logged_in = false;
  s_.sign_in.connecting = false;
  s_.session.signed_in_user.clear();
  s_.form.password.clear();
  s_.remote.entries.clear();
  s_.editors.tabs.clear();
  s_.editors.active.reset();
  s_.remote.selection.clear();
  s_.clipboard.reset();
  s_.overlays.context_menu.reset();
  s_.watch.watched_dir.reset();
  s_.overlays.modal.reset();
}

void OrvexaApp::editor_saved(const RemotePath& path, std::uint64_t bytes_written) {
  EditorTab* tab = editor(path);
  if (tab == nullptr) return;
  // The sent text becomes the baseline, not the current one. If "ab" was sent and the tab now
  // reads "abc", the baseline is "ab" and the added letter still counts as unsaved.
  tab->baseline = tab->saving ? std::move(*tab->saving) : tab->text;
  tab->saving.reset();
  tab->size = bytes_written;
}

void OrvexaApp::editor_save_failed() {
  // The failure names no file, so the mark is cleared on all tabs. Baselines stay as they were, so
  // the text still counts as unsaved.
  for (auto& tab : s_.editors.tabs) tab.saving.reset();
}

// Returns true when it has opened the question, and the caller must then stop. Closing and
// reloading look only at `tab`; signing in or out looks at every tab.
bool OrvexaApp::ask_before_dropping_edits(modal::DiscardEdits::Then then, const RemotePath& tab) {
  using Then = modal::DiscardEdits::Then;
  const bool one_tab = then == Then::CloseTab || then == Then::Reload;
  modal::DiscardEdits question{then, tab, {}};
  for (const auto& t : s_.editors.tabs) {
    if (t.is_modified() && (!one_tab || t.path == tab)) question.names.push_back(t.name);
  }
  if (question.names.empty()) return false;
  s_.overlays.modal = std::move(question);
  return true;
}

void OrvexaApp::discard_edits_and_continue() {
  using Then = modal::DiscardEdits::Then;
  const auto* open = open_dialog<modal::DiscardEdits>(s_.overlays.modal);
  if (open == nullptr) return;
  // A copy, because the reset on the next line destroys the dialog that `open` points to.
  const modal::DiscardEdits question = *open;
  s_.overlays.modal.reset();
  // Dropping the edits first makes the action below find nothing left to ask about.
  for (auto& t : s_.editors.tabs) {
    if (question.then == Then::SignOut || question.then == Then::SignIn || t.path == question.tab) {
      t.text = t.baseline;
      t.text_changed();
    }
  }
  // These run the ordinary actions from their start, including their own check for unsaved text,
  // which now passes.
  switch (question.then) {
    case Then::CloseTab: close_editor(question.tab); break;
    case Then::Reload: reload_editor(question.tab); break;
    case Then::SignOut: sign_out(); break;
    case Then::SignIn: attempt_login(); break;
  }
}

}  // namespace orvexa::app
