// Opening, editing and confirming the dialogs; the context menu; the sidebar's bookmarks and
// folder tree. The dialogs' buttons end here, so what they do is tested without a window.

#include "app/app.hpp"
#include "text/path_text.hpp"

#include "local_fs/local_fs.hpp"
#include "text/utf8.hpp"
#include "remote_path/remote_path.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvexa::app {
namespace {

// Dialogs hold names as UTF-8 text, so a name is converted before it is joined to a native path.
std::filesystem::path local_name(const std::string& name) { return text::utf8_to_path(name); }

std::string archive_file_name(std::string name) {
  // The test is case-sensitive: "logs" becomes "logs.tar.gz", "logs.tgz" stays, and "logs.TGZ"
  // becomes "logs.TGZ.tar.gz".
  if (!name.ends_with(".tar.gz") && !name.ends_with(".tgz")) name += ".tar.gz";
  return name;
}

// The label of a new bookmark: the folder's name, or the whole path for the root.
std::string bookmark_label(const RemotePath& path) { return remote_path::remote_file_name(path).value_or(path.str()); }

// The name a dialog's field holds, for the dialogs that have one.
std::string* dialog_name(ModalState& modal) {
  // The pointer leads into `modal` itself, so it is good only until the dialog is replaced or
  // closed.
  return std::visit(
      [](auto& d) -> std::string* {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, modal::NewFolder> || std::is_same_v<D, modal::NewFile>) {
          return &d.name;
        } else if constexpr (std::is_same_v<D, modal::Rename>) {
          return &d.new_name;
        } else if constexpr (std::is_same_v<D, modal::Compress>) {
          return &d.archive_name;
        } else {
          return nullptr;
        }
      },
      modal);
}

// The typed name of a dialog when it can be used in `side`'s open folder.
std::optional<std::string> usable_name(const std::string& typed, PaneSide side) {
  std::string name = used_name(typed);
  // Emptiness is tested apart because name_problem accepts an empty remote name. The trimmed text
  // is what gets checked and returned, so " a.txt " is used as "a.txt".
  if (name.empty() || name_problem(name, side)) return std::nullopt;
  return name;
}

}  // namespace

std::string used_name(std::string_view typed) { return std::string(text::trim_white_space(typed)); }

// Gives the message of the first rule that `name` breaks, or no value when it breaks none. The
// confirm methods reach it through usable_name, which trims first; a direct caller has to trim
// with used_name to get the same answer.
std::optional<std::string> name_problem(std::string_view name, PaneSide side) {
  if (name == "." || name == "..") return std::string("\".\" and \"..\" are not names of their own: type another name.");
  if (name.find('\0') != std::string_view::npos) return std::string("A name cannot contain a NUL character.");
  // With a separator in it, the joined path would name something in another folder than the open
  // one.
  if (name.find('/') != std::string_view::npos) {
    return std::string("A name cannot contain \"/\": type the name of one item in this folder.");
  }
  // A local name also follows the platform's own rules (on Windows no "\" and no drive).
  if (side == PaneSide::Local && !local_fs::is_plain_name(name)) {
    return std::string("Not a plain file name here: type the name of one item in this folder.");
  }
  return std::nullopt;
}

// Reads octal digits with white space around them and one leading "+" allowed. "755" runs through
// 7, 61 and 493, which is 0755; "8", "+" and an empty text give no value.
std::optional<std::uint32_t> parse_octal_mode(std::string_view text) {
  text = text::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so `value` is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot wrap. "37777777777" is the largest text accepted.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// ---- Opening and closing ----

void OrvexaApp::open_about() { s_.overlays.modal = modal::About{}; }

// Only the side is stored. confirm_new_item joins the name to the folder that pane has open at the
// time of confirming.
void OrvexaApp::open_new_folder_dialog(PaneSide side) {
  set_active_pane(side);
  s_.overlays.modal = modal::NewFolder{.name = "", .side = side};
}

void OrvexaApp::open_new_file_dialog(PaneSide side) {
  set_active_pane(side);
  s_.overlays.modal = modal::NewFile{.name = "", .side = side};
}

void OrvexaApp::open_rename_dialog(const PanePath& path, std::string name) {
  s_.overlays.modal = modal::Rename{path, std::move(name)};
}

void OrvexaApp::open_compress_dialog(std::vector<RemotePath> paths, std::string archive_name) {
  s_.overlays.modal = modal::Compress{std::move(paths), std::move(archive_name)};
}

// The dialog starts with its permanent flag set; confirm_delete reads the flag when the user
// agrees.
void OrvexaApp::open_delete_dialog(std::vector<PanePath> paths, PaneSide side) {
  s_.overlays.modal = modal::Delete{std::move(paths), side, true};
}

void OrvexaApp::close_modal() { s_.overlays.modal.reset(); }

// Returns the text as stored, or an empty string when no dialog is open or the open one has no
// name field.
std::string OrvexaApp::set_dialog_name(std::string text) {
  std::string* name = s_.overlays.modal ? dialog_name(*s_.overlays.modal) : nullptr;
  if (!name) return {};
  *name = std::move(text);
  return *name;
}

// ---- Confirming ----

void OrvexaApp::confirm_new_item() {
  auto& modal = s_.overlays.modal;
  const auto* folder = open_dialog<modal::NewFolder>(modal);
  const auto* file = open_dialog<modal::NewFile>(modal);
  // At most one of the two pointers is set, since the modal holds one dialog at a time. From here
  // on, a null `folder` means the new item is a file.
  if (!folder && !file) return;
  const PaneSide side = folder ? folder->side : file->side;
  const auto name = usable_name(folder ? folder->name : file->name, side);
  // An unusable name leaves the dialog open with the typed text, so it can be corrected.
  if (!name) return;
  if (side == PaneSide::Remote) {
    const auto path = remote_path::join_remote(s_.remote.dir, *name);
    folder ? backend_->create_dir(path) : backend_->create_file(path);
  } else {
    const auto target = s_.local.dir / local_name(*name);
    if (folder) {
      start_local_op(LocalOpPurpose::CreateFolder, net::local_op::CreateFolder{target});
    } else {
      start_local_op(LocalOpPurpose::CreateFile, net::local_op::CreateFile{target});
    }
  }
  // Comes last because `folder` and `file` point into the dialog that this destroys.
  modal.reset();
}

void OrvexaApp::confirm_rename() {
  auto& modal = s_.overlays.modal;
  const auto* dialog = open_dialog<modal::Rename>(modal);
  if (!dialog) return;
  // The rules follow the side of the renamed item itself, not the active pane.
  const auto name = usable_name(dialog->new_name, side_of(dialog->path));
  if (!name) return;
  if (const auto* remote = std::get_if<RemotePath>(&dialog->path)) {
    if (const auto parent = remote_path::remote_parent(*remote)) {
      // The new path is built from the item's own parent, so the item stays in its folder even if
      // the pane has moved on. Without a parent nothing is sent, and the dialog still closes.
      backend_->rename(*remote, remote_path::join_remote(*parent, *name));
    }
  } else {
    const auto& path = std::get<std::filesystem::path>(dialog->path);
    // Never replaces another item: the rename is refused when the new name is taken.
    if (path.has_parent_path() && path.parent_path() != path) {
      // A root is its own parent and a bare relative name has none, so neither reaches this call.
      start_local_op(LocalOpPurpose::Rename, net::local_op::Rename{path, path.parent_path() / local_name(*name)});
    }
  }
  modal.reset();
}

void OrvexaApp::confirm_compress() {
  auto& modal = s_.overlays.modal;
  const auto* dialog = open_dialog<modal::Compress>(modal);
  if (!dialog) return;
  const auto name = usable_name(dialog->archive_name, PaneSide::Remote);
  if (!name) return;
  // The suffix is added after the name check: "logs" is checked and "logs.tar.gz" is written. The
  // archive goes into the remote folder open now, which need not be the one that holds `paths`.
  backend_->compress_remote(dialog->paths, remote_path::join_remote(s_.remote.dir, archive_file_name(*name)));
  modal.reset();
}

void OrvexaApp::confirm_delete() {
  auto& modal = s_.overlays.modal;
  const auto* dialog = open_dialog<modal::Delete>(modal);
  if (!dialog) return;
  if (dialog->side == PaneSide::Remote) {
    std::vector<RemotePath> paths;
    for (const auto& p : dialog->paths) {
      // A PanePath can hold either kind of path; one that does not belong to the dialog's side is
      // skipped.
      if (const auto* remote = std::get_if<RemotePath>(&p)) paths.push_back(*remote);
    }
    // The flag is the opposite of permanent: trash_items passes true in the same place.
    backend_->delete_items(std::move(paths), !dialog->permanent);
    // The selected rows are about to go, so the selection must not keep naming them.
    s_.remote.selection.clear();
  } else {
    std::vector<std::filesystem::path> paths;
    for (const auto& p : dialog->paths) {
      if (const auto* local = std::get_if<std::filesystem::path>(&p)) paths.push_back(*local);
    }
    // Stops at the first failure; what was removed before it stays removed.
    start_local_op(LocalOpPurpose::Delete, net::local_op::Delete{std::move(paths)});
  }
  modal.reset();
}

// ---- The properties dialog ----

modal::Properties* OrvexaApp::open_properties_dialog() { return open_dialog<modal::Properties>(s_.overlays.modal); }

// Changes the bits of `mask` and rewrites the octal text from the result, so the check boxes and
// the field agree. Setting 0100 on mode 0644 gives 0744 and the text "0744". Text that did not
// parse is overwritten too.
void OrvexaApp::set_permission_bit(std::uint32_t mask, bool on) {
  auto* d = open_properties_dialog();
  if (!d) return;
  d->mode = on ? (d->mode | mask) : (d->mode & ~mask);
  d->octal_text = fmt::format("{:04o}", d->mode & protocol::PERMISSION_BITS);
}

// The opposite direction of set_permission_bit: here the text drives the mode. The text is not
// reformatted, so "755" stays as typed instead of turning into "0755" under the cursor.
std::string OrvexaApp::set_octal_text(std::string text) {
  auto* d = open_properties_dialog();
  if (!d) return {};
  d->octal_text = std::move(text);
  // What does not parse changes nothing; Apply waits until the text is a mode again.
  if (const auto parsed = parse_octal_mode(d->octal_text)) d->mode = *parsed & protocol::PERMISSION_BITS;
  return d->octal_text;
}

void OrvexaApp::set_recursive_chmod(bool recursive) {
  if (auto* d = open_properties_dialog()) d->recursive = recursive;
}

void OrvexaApp::apply_permissions() {
  const auto* d = open_properties_dialog();
  // The properties must have arrived, because the entry's kind decides about recursion. The text
  // must parse, because otherwise `mode` still holds an earlier value than the one on screen.
  if (!d || !d->properties || !parse_octal_mode(d->octal_text)) return;
  if (const auto* remote = std::get_if<RemotePath>(&d->path)) {
    // Only a remote change walks into a folder; the local one would change the folder alone.
    const bool recursive = d->recursive && d->properties->kind == protocol::EntryKind::Directory;
    backend_->chmod_remote(*remote, d->mode & protocol::PERMISSION_BITS, recursive);
  } else {
    backend_->chmod_local(std::get<std::filesystem::path>(d->path), d->mode & protocol::PERMISSION_BITS, false);
  }
}

void OrvexaApp::compute_checksum() {
  auto* d = open_properties_dialog();
  if (!d || d->hashing) return;
  // Set before the request goes out, so further calls do nothing while a checksum is being
  // computed.
  d->hashing = true;
  d->checksum_error.reset();
  if (const auto* remote = std::get_if<RemotePath>(&d->path)) {
    backend_->compute_remote_checksum(*remote);
  } else {
    backend_->compute_local_checksum(std::get<std::filesystem::path>(d->path));
  }
}

void OrvexaApp::refresh_properties() {
  auto* d = open_properties_dialog();
  if (!d) return;
  d->loading = true;
  // The error of the last attempt is dropped as the new one starts, so the dialog does not show a
  // failure while it loads.
  d->error.reset();
  if (const auto* remote = std::get_if<RemotePath>(&d->path)) {
    backend_->fetch_remote_properties(*remote);
  } else {
    backend_->fetch_local_properties(std::get<std::filesystem::path>(d->path));
  }
}

// ---- The context menu ----

void OrvexaApp::open_row_context_menu(PaneSide side, const FileEntry& row, Vec2 pos) {
  set_active_pane(side);
  // Runs before the menu opens, so that menu commands working on the selection act on the clicked
  // row as well.
  select_for_action(side, row);
  s_.overlays.context_menu = ContextMenu{row, pos, side};
}

void OrvexaApp::open_space_context_menu(PaneSide side, Vec2 pos) {
  set_active_pane(side);
  // An empty row marks a menu opened on free space instead of on an entry.
  s_.overlays.context_menu = ContextMenu{std::nullopt, pos, side};
}

void OrvexaApp::close_context_menu() { s_.overlays.context_menu.reset(); }

// Sends the delete at once, with no dialog, and passes true where confirm_delete passes the
// opposite of permanent.
void OrvexaApp::trash_items(std::vector<RemotePath> paths) {
  backend_->delete_items(std::move(paths), true);
  s_.remote.selection.clear();
}

// Unpacks into the remote pane's open folder, whichever folder `archive` lies in.
void OrvexaApp::extract_archive(const RemotePath& archive) { backend_->extract_remote(archive, s_.remote.dir); }

// ---- Bookmarks and the folder tree ----

void OrvexaApp::pin_current_folder() {
  const RemotePath& dir = s_.remote.dir;
  auto& bookmarks = s_.bookmarks;
  // The path decides, not the label: /a/src and /b/src can both be pinned and both read "src",
  // while pinning the same folder twice adds nothing.
  const bool known = std::any_of(bookmarks.begin(), bookmarks.end(), [&](const Bookmark& b) { return b.path == dir; });
  if (!known) bookmarks.push_back({bookmark_label(dir), dir, false});
}

void OrvexaApp::remove_bookmark(std::size_t index) {
  auto& bookmarks = s_.bookmarks;
  // The fixed ones come back at every sign-in; they have no remove button.
  if (index < bookmarks.size() && !bookmarks[index].fixed) {
    // Later bookmarks move down by one, so an index taken before this call may name another
    // bookmark afterwards.
    bookmarks.erase(bookmarks.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

void OrvexaApp::request_tree_listing(const RemotePath& path) {
  // The mark goes in before the request; toggle_tree_node and retry_tree_node test it to avoid
  // asking twice for the same folder.
  s_.tree.loading.insert(path);
  backend_->list_dir(path, s_.view.show_hidden, path);
}

void OrvexaApp::toggle_tree_node(const RemotePath& path) {
  FolderTree& tree = s_.tree;
  // `erase` returns how many entries it removed, so a count above zero means the node was open and
  // is now closed. Its children stay in the tree.
  if (tree.expanded.erase(path) > 0) return;
  tree.expanded.insert(path);
  // Children already listed are shown again without a request. A folder with neither children nor
  // a listing under way is asked for each time it is opened.
  if (!tree.children.contains(path) && !tree.loading.contains(path)) request_tree_listing(path);
}

void OrvexaApp::retry_tree_node(const RemotePath& path) {
  // Unlike toggle_tree_node this ignores children already known, so it also fetches a listed
  // folder again.
  if (!s_.tree.loading.contains(path)) request_tree_listing(path);
}

}  // namespace orvexa::app
