/*
 * Draws the right-click menu for either pane and turns a click on an item into a call on the app.
 * render_context_menu copies the open menu's data, limits its position to the screen, opens an
 * undecorated window and hands a MenuList to one of four builders, chosen by pane side and by
 * whether the menu belongs to a row or to empty space. The builders add items in display order,
 * with lambdas that capture by reference and run inside the item call itself. Once the window has
 * ended, the menu is closed if the list saw a click or a primary press fell outside its rectangle.
 */
#include "ui/views/context_menu.hpp"
#include "text/path_text.hpp"

#include "text/utf8.hpp"
#include "theme/theme.hpp"
#include "ui/geometry.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace orvexa::ui {
namespace {

using app::PaneSide;
using protocol::EntryKind;

// Plain keeps the current text style, Accent changes both colour and font, and Danger changes the
// colour alone.
enum class Look { Plain, Accent, Danger };

// The items as full-width menu rows: no frame, highlighted under the pointer. A clicked item's
// action runs at once, while what it refers to is still in scope.
class MenuList {
 public:
  // The palette is kept by reference and must outlive the list; `width` is in pixels, already
  // scaled by the caller.
  MenuList(const theme::ThemePalette& p, float width) : p_(p), width_(width) {}

  // The pops test the same pointers as the pushes, so the two stay balanced for every look. Both
  // happen before the action runs, so the action never starts with an item's colour or font still
  // pushed.
  void item(const std::string& label, Look look, const std::function<void()>& action) {
    const theme::Color* color = look == Look::Accent ? &p_.accent_text : look == Look::Danger ? &p_.danger : nullptr;
    ImFont* bold = look == Look::Accent ? theme::font(theme::TextStyle::Strong) : nullptr;
    if (bold) ImGui::PushFont(bold);
    if (color) ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(*color));
    const bool clicked = ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_None,
                                           {width_, ImGui::GetFrameHeight()});
    if (color) ImGui::PopStyleColor();
    if (bold) ImGui::PopFont();
    note_item(ItemKind::Selectable, label, true, false, color ? std::optional(*color) : std::nullopt);
    // The flag is set before the action and blocks further ones, so a list runs at most one
    // action; the list itself lives for a single frame.
    if (clicked && !clicked_) {
      clicked_ = true;
      action();
    }
  }
  void separator() { ImGui::Separator(); }

  bool clicked() const { return clicked_; }

 private:
  const theme::ThemePalette& p_;
  float width_;
  bool clicked_ = false;
};

// Takes a copy so that it can lower the letters in place, A to Z only. "Backup.TAR.GZ" passes,
// while "notes.gz" does not, because a bare .gz ending is not among the three.
bool is_archive_name(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return name.ends_with(".tar.gz") || name.ends_with(".tgz") || name.ends_with(".tar");
}

// The clipboard call takes a C string, so text holding a zero byte would be cut there.
void copy_text(app::OrvexaApp& app, const std::string& text, const char* toast) {
  ImGui::SetClipboardText(text.c_str());
  app.push_toast(toast, app::ToastKind::Info);
}

void remote_space_items(app::OrvexaApp& app, MenuList& m) {
  const app::AppState& s = app.state();
  // Paste depends on the app's own clipboard of files, not on the system text clipboard that
  // copy_text fills.
  if (s.clipboard) m.item("📌  Paste Here (Ctrl+V)", Look::Accent, [&] { app.paste_into_pane(PaneSide::Remote); });
  m.item("⬆  Upload File(s)...", Look::Plain, [&] { app.prompt_upload_files_dialog(); });
  m.item("⬆📁  Upload Folder...", Look::Plain, [&] { app.prompt_upload_folder_dialog(); });
  m.separator();
  m.item("📁  New Folder", Look::Plain, [&] { app.open_new_folder_dialog(PaneSide::Remote); });
  m.item("📄  New File", Look::Plain, [&] { app.open_new_file_dialog(PaneSide::Remote); });
  m.separator();
  m.item("⟳  Refresh (F5)", Look::Plain, [&] { app.refresh(PaneSide::Remote); });
  // `s` refers to the live state, so the folder is read at the click, not when the menu was
  // opened.
  m.item("ℹ  Folder Properties (Alt+Enter)", Look::Plain, [&] { app.open_properties(s.remote.dir); });
}

void local_space_items(app::OrvexaApp& app, MenuList& m) {
  const app::AppState& s = app.state();
  if (s.clipboard) m.item("📌  Paste Here (Ctrl+V)", Look::Accent, [&] { app.paste_into_pane(PaneSide::Local); });
  m.item("📁  New Folder", Look::Plain, [&] { app.open_new_folder_dialog(PaneSide::Local); });
  m.item("📄  New File", Look::Plain, [&] { app.open_new_file_dialog(PaneSide::Local); });
  m.separator();
  m.item("⟳  Refresh (F5)", Look::Plain, [&] { app.refresh(PaneSide::Local); });
  m.item("ℹ  Folder Properties (Alt+Enter)", Look::Plain, [&] { app.open_properties(s.local.dir); });
}

// Keeps the order and drops items whose path is of another type, so the result can be shorter than
// the input.
std::vector<app::RemotePath> remote_paths(const std::vector<app::ClipboardItem>& items) {
  std::vector<app::RemotePath> out;
  for (const auto& item : items) {
    if (const auto* p = std::get_if<app::RemotePath>(&item.path)) out.push_back(*p);
  }
  return out;
}

// Unlike remote_paths, this keeps each path in its variant, so the delete dialog can be fed from
// either pane.
std::vector<app::PanePath> pane_paths(const std::vector<app::ClipboardItem>& items) {
  std::vector<app::PanePath> out;
  for (const auto& item : items) out.push_back(item.path);
  return out;
}

void remote_row_items(app::OrvexaApp& app, MenuList& m, const app::FileEntry& row) {
  const app::AppState& s = app.state();
  // Fetched anew in each frame the menu is drawn. The count in the label and the actions that take
  // `targets` share this one list, so they agree. Rename, Download As, Extract and Properties take
  // the clicked row alone, while Copy and Cut are told only the side.
  const auto targets = app.context_targets(PaneSide::Remote, row);
  const std::string n = std::to_string(targets.size());
  // The item names what opening the row does, as a double click would.
  if (app::opens_as_folder(row)) {
    m.item("📂  Open Folder", Look::Plain, [&] { app.open_remote_entry(row); });
  } else {
    m.item("📝  Preview / Edit", Look::Plain, [&] { app.open_remote_entry(row); });
  }
  m.separator();
  // One action under two labels: the split view changes only the wording, and the target folder is
  // asked for at the click in both cases.
  const auto copy_to_local = [&] { app.copy_remote_items_to_local(targets, app.default_download_target_dir()); };
  if (s.view.split_local_pane) {
    m.item("⬅  Copy to Local (" + n + ")", Look::Accent, copy_to_local);
  } else {
    m.item("⬇  Download to Downloads (" + n + ")", Look::Accent, copy_to_local);
  }
  m.item("💾  Download As...", Look::Plain, [&] { app.prompt_download_as_dialog(row); });
  m.separator();
  m.item("📋  Copy (Ctrl+C)", Look::Plain, [&] { app.copy_selection_to_clipboard(PaneSide::Remote, app::ClipboardOp::Copy); });
  m.item("✂  Cut (Ctrl+X)", Look::Plain, [&] { app.copy_selection_to_clipboard(PaneSide::Remote, app::ClipboardOp::Cut); });
  if (s.clipboard) m.item("📌  Paste Here (Ctrl+V)", Look::Accent, [&] { app.paste_into_pane(PaneSide::Remote); });
  m.separator();
  m.item("✏  Rename (F2)", Look::Plain, [&] { app.open_rename_dialog(row.path, row.name); });
  m.item("🔗  Copy Remote Path", Look::Plain,
         [&] { copy_text(app, text::to_lossy(row.path.str()), "Copied remote path"); });
  m.item("📦  Compress to .tar.gz...", Look::Plain, [&] {
    // A single target named "photos" suggests "photos.tar.gz"; several targets have no common
    // name, so "archive.tar.gz" is suggested.
    app.open_compress_dialog(remote_paths(targets), targets.size() == 1 ? row.name + ".tar.gz" : "archive.tar.gz");
  });
  // A folder called "old.tar" gets no such item, but a symlink with an archive name does, because
  // only the directory kind is ruled out.
  if (row.kind != EntryKind::Directory && is_archive_name(row.name)) {
    m.item("📂  Extract Archive Here", Look::Plain, [&] { app.extract_archive(row.path); });
  }
  m.item("ℹ  Properties (Alt+Enter)", Look::Plain, [&] { app.open_properties(row.path); });
  m.separator();
  m.item("🗑  Move to Trash (Del)", Look::Plain, [&] { app.trash_items(remote_paths(targets)); });
  m.item("✕  Delete Permanently", Look::Danger,
         [&] { app.open_delete_dialog(pane_paths(targets), PaneSide::Remote); });
}

void local_row_items(app::OrvexaApp& app, MenuList& m, const app::FileEntry& row) {
  const app::AppState& s = app.state();
  const auto targets = app.context_targets(PaneSide::Local, row);
  // Converted once for the items below. The lambdas hold it by reference, which works because an
  // action runs inside m.item, before this function returns; an action stored for later would be
  // left with a dangling reference.
  const std::filesystem::path path = row.path.to_native();
  // Goes by the entry's own kind, so a symlink gets no open item here; the remote list asks
  // opens_as_folder instead.
  if (row.kind == EntryKind::Directory) {
    m.item("📂  Open Folder", Look::Plain, [&] { app.navigate_local(path, app::History::Push); });
  }
  m.item("➡  Copy to Remote (" + std::to_string(targets.size()) + ")", Look::Accent, [&] {
    std::vector<std::filesystem::path> paths;
    for (const auto& t : targets) {
      if (const auto* p = std::get_if<std::filesystem::path>(&t.path)) paths.push_back(*p);
    }
    app.copy_local_paths_to_remote(paths, s.remote.dir);
  });
  m.separator();
  m.item("📋  Copy (Ctrl+C)", Look::Plain, [&] { app.copy_selection_to_clipboard(PaneSide::Local, app::ClipboardOp::Copy); });
  m.item("✂  Cut (Ctrl+X)", Look::Plain, [&] { app.copy_selection_to_clipboard(PaneSide::Local, app::ClipboardOp::Cut); });
  if (s.clipboard) m.item("📌  Paste Here (Ctrl+V)", Look::Accent, [&] { app.paste_into_pane(PaneSide::Local); });
  m.separator();
  m.item("✏  Rename (F2)", Look::Plain, [&] { app.open_rename_dialog(path, row.name); });
  m.item("🔗  Copy Local Path", Look::Plain, [&] { copy_text(app, text::path_to_utf8(path), "Copied local path"); });
  m.item("ℹ  Properties (Alt+Enter)", Look::Plain, [&] { app.open_properties(path); });
  m.separator();
  m.item("✕  Delete Permanently", Look::Danger, [&] { app.open_delete_dialog(pane_paths(targets), PaneSide::Local); });
}

}  // namespace

// The limits grow with the scale. On a 1920 × 1080 screen at scale 1.5 they are 1920 − 345 = 1575
// and 1080 − 480 = 600, so a click at (1900, 300) opens the menu at (1575, 300).
app::Vec2 context_menu_position(app::Vec2 pos, app::Vec2 screen, float scale) {
  // The lower limit wins on a very small screen.
  const float x = std::max(std::min(pos.x, screen.x - 230.0f * scale), 8.0f * scale);
  const float y = std::max(std::min(pos.y, screen.y - 320.0f * scale), 8.0f * scale);
  return {x, y};
}

void render_context_menu(app::OrvexaApp& app, const ViewContext& ctx) {
  if (!app.state().overlays.context_menu) return;
  const app::ContextMenu menu = *app.state().overlays.context_menu;  // items may change the state while drawn
  const theme::ThemeMode mode = app.state().view.theme;
  const auto p = theme::palette(mode);
  const float s = theme::ui_scale();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const app::Vec2 at = context_menu_position(menu.pos, to_vec2(screen), s);

  // Set in every frame, so the menu also moves back into view when the screen shrinks.
  ImGui::SetNextWindowPos(to_imvec(at), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::vec4(p.card));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::vec4(p.border_hover));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8 * s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6 * s, 6 * s});
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, {0.0f, 0.5f});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2 * s});
  ImGui::Begin("sorvani_context_menu", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
  // The window does not take focus when it appears, so the toolkit would not raise it above a
  // focused pane; it is raised here in each frame instead.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Rows of 210 points with 6 of padding on either side come to 222, within the 230 that
  // context_menu_position keeps free.
  MenuList m(p, 210 * s);
  // Without an entry the menu belongs to the pane's empty space. The row handed to the other
  // builders lives in the local copy, so it outlasts any change an action makes to the state.
  if (!menu.entry) {
    menu.side == PaneSide::Remote ? remote_space_items(app, m) : local_space_items(app, m);
  } else if (menu.side == PaneSide::Remote) {
    remote_row_items(app, m, *menu.entry);
  } else {
    local_row_items(app, m, *menu.entry);
  }
  // These calls refer to the current window, so they must come before End; the pointer is kept for
  // the shadow painted afterwards.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGuiWindow* shown = ImGui::GetCurrentWindow();
  ImGui::End();
  // The counts match the five style variables and two colours pushed above; a further push needs
  // its count raised here.
  ImGui::PopStyleVar(5);
  ImGui::PopStyleColor(2);
  // Over the panes, right behind the menu.
  const auto alpha = static_cast<std::uint8_t>(mode == theme::ThemeMode::Dark ? 130 : 45);
  paint_window_shadow(shown, "##menu_shadow", {8, {0, 6}, 18, theme::BLACK.with_alpha(alpha)});

  bool close = m.clicked();
  // A press inside must not close the menu: the toolkit reports a Selectable's click on release,
  // so closing on the press would lose it. A press with no known pointer position is ignored.
  if (ctx.input.pressed[static_cast<std::size_t>(app::PointerButton::Primary)] && ctx.input.pointer) {
    const app::Rect rect{to_vec2(min), {min.x + size.x, min.y + size.y}};
    if (!rect.contains(*ctx.input.pointer)) close = true;
  }
  if (close) app.close_context_menu();
}

}  // namespace orvexa::ui
