// Editor tabs: saving, reloading, downloading and closing them, and the question asked
// before unsaved text would be dropped.

#include "app/app.hpp"
#include "local_fs/local_fs.hpp"
#include "platform/platform.hpp"

#include <algorithm>

namespace orvexa::app {

EditorTab* OrvexaApp::find_editor(const RemotePath& path) {
  auto it = std::find_if(editor_tabs.begin(), editor_tabs.end(), [&](const EditorTab& t) { return t.path == path; });
  return it == editor_tabs.end() ? nullptr : &*it;
}

bool OrvexaApp::has_modified_editors() const {
  return std::any_of(editor_tabs.begin(), editor_tabs.end(), [](const EditorTab& t) { return t.is_modified(); });
}

void OrvexaApp::save_editor_tab(const RemotePath& path) {
  EditorTab* tab = find_editor(path);
  if (tab == nullptr || !tab->can_save() || !backend) return;
  // Without a connection the backend sends nothing and no answer would ever clear the mark.
  if (logged_in) tab->saving = tab->text;
  backend->save_file_text(path, tab->text);
}

void OrvexaApp::reload_editor(const RemotePath& path) {
  EditorTab* tab = find_editor(path);
  if (tab == nullptr || ask_before_dropping_edits(modal::DiscardEdits::Then::Reload, path)) return;
  tab->loading = true;
  if (backend) backend->open_file_for_edit(path, EDIT_READ_LIMIT);
}

void OrvexaApp::download_editor_file(const RemotePath& path) {
  const EditorTab* tab = find_editor(path);
  if (tab == nullptr) return;
  const std::filesystem::path folder = split_local_pane ? local_dir : platform::downloads_dir().value_or(local_dir);
  auto target = local_fs::local_download_target(folder, tab->name);
  if (!target.ok()) {
    push_toast(target.error().full(), ToastKind::Error);
    return;
  }
  enqueue_download(path, false, *target);
}

void OrvexaApp::close_editor(const RemotePath& path) {
  if (ask_before_dropping_edits(modal::DiscardEdits::Then::CloseTab, path)) return;
  std::erase_if(editor_tabs, [&](const EditorTab& t) { return t.path == path; });
  if (active_editor == path) active_editor.reset();
}

void OrvexaApp::sign_out() {
  if (ask_before_dropping_edits(modal::DiscardEdits::Then::SignOut)) return;
  if (backend) backend->disconnect(true);
  logged_in = false;
  connecting = false;
  signed_in_user.clear();
  password.clear();
  remote_entries.clear();
  editor_tabs.clear();
  active_editor.reset();
  remote_selection.clear();
  clipboard.reset();
  context_menu.reset();
  watched_dir.reset();
  modal.reset();
}

void OrvexaApp::editor_saved(const RemotePath& path, std::uint64_t bytes_written) {
  EditorTab* tab = find_editor(path);
  if (tab == nullptr) return;
  tab->baseline = tab->saving ? std::move(*tab->saving) : tab->text;
  tab->saving.reset();
  tab->size = bytes_written;
}

void OrvexaApp::editor_save_failed() {
  for (auto& tab : editor_tabs) tab.saving.reset();
}

bool OrvexaApp::ask_before_dropping_edits(modal::DiscardEdits::Then then, const RemotePath& tab) {
  using Then = modal::DiscardEdits::Then;
  const bool one_tab = then == Then::CloseTab || then == Then::Reload;
  modal::DiscardEdits question{then, tab, {}};
  for (const auto& t : editor_tabs) {
    if (t.is_modified() && (!one_tab || t.path == tab)) question.names.push_back(t.name);
  }
  if (question.names.empty()) return false;
  modal = std::move(question);
  return true;
}

void OrvexaApp::discard_edits_and_continue(const modal::DiscardEdits& question) {
  using Then = modal::DiscardEdits::Then;
  modal.reset();
  // Dropping the edits first makes the action below find nothing left to ask about.
  for (auto& t : editor_tabs) {
    if (question.then == Then::SignOut || question.then == Then::SignIn || t.path == question.tab) t.text = t.baseline;
  }
  switch (question.then) {
    case Then::CloseTab: close_editor(question.tab); break;
    case Then::Reload: reload_editor(question.tab); break;
    case Then::SignOut: sign_out(); break;
    case Then::SignIn: attempt_login(); break;
  }
}

}  // namespace orvexa::app
