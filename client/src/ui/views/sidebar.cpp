#include "ui/views/sidebar.hpp"

#include "remote_path/remote_path.hpp"
#include "ui/views/folder_tree.hpp"
#include "ui/widgets/card.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace orvexa::ui {
namespace {

using app::RemotePath;

constexpr float BRAND_MARK_HEIGHT = 22;
constexpr float BRAND_NAME_POINTS = 14.5f;

void gap(float points) { ImGui::Dummy({0, points * theme::ui_scale()}); }

void section_heading(const char* text, const theme::ThemePalette& p) {
  label(text, {theme::TextStyle::Small, p.muted});
}

std::string protocol_name(std::string protocol) {
  if (protocol.ends_with("://")) protocol.resize(protocol.size() - 3);
  std::transform(protocol.begin(), protocol.end(), protocol.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return protocol;
}

void brand_header(const ViewContext& ctx, const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  if (ctx.brand.primary_mark) {
    ImGui::Image(*ctx.brand.primary_mark, {BRAND_MARK_HEIGHT * s, BRAND_MARK_HEIGHT * s});
    ImGui::SameLine();
  }
  ImGui::BeginGroup();
  {
    TextScope strong({theme::TextStyle::Strong, p.text});
    ImGui::SetWindowFontScale(BRAND_NAME_POINTS / theme::text_size(theme::TextStyle::Strong));
    ImGui::TextUnformatted("Sorvani");
    ImGui::SetWindowFontScale(1.0f);
  }
  report_item(ItemKind::Label, "Sorvani", true, false, p.text);
  label("File Rezizodu", {theme::TextStyle::Small, p.accent_text});
  ImGui::EndGroup();
}

// Back to the sign-in page: the connection goes, the form (but the password) and the caches
// stay for the next sign-in.
void sign_out(app::OrvexaApp& app) {
  app.backend->disconnect(true);
  app.logged_in = false;
  app.connecting = false;
  app.signed_in_user.clear();
  app.password.clear();
  app.remote_entries.clear();
  app.editor_tabs.clear();
  app.active_editor.reset();
  app.remote_selection.clear();
  app.clipboard.reset();
  app.context_menu.reset();
  app.watched_dir.reset();
  app.modal.reset();
}

void connection_card(app::OrvexaApp& app, const theme::ThemePalette& p) {
  CardFrame card({.fill = p.card, .stroke = p.border, .stroke_width = 1.0f, .rounding = 8, .margin = {10, 10},
                  .min_width = ImGui::GetContentRegionAvail().x},
                 "connection_card");
  label("●", {.color = p.success});
  ImGui::SameLine();
  label(app.signed_in_host, {theme::TextStyle::Strong, p.text});
  label("👤 " + app.signed_in_user, {theme::TextStyle::Small, p.accent_text});
  label(protocol_name(app.protocol) + " mTLS • v" + app.server_version, {theme::TextStyle::Small, p.muted});
  if (app.watched_dir) {
    ImGui::SameLine();
    label("• Live", {theme::TextStyle::Small, p.success});
  }
  gap(6);
  if (small_button("🔒 Sign Out / Switch Server")) sign_out(app);
}

// The label of a new bookmark: the folder's name, or the whole path for the root.
std::string bookmark_label(const RemotePath& path) { return remote_path::remote_file_name(path).value_or(path.str()); }

void bookmarks(app::OrvexaApp& app, const ViewContext& ctx, const theme::ThemePalette& p,
               std::optional<RemotePath>& target) {
  ImGui::AlignTextToFramePadding();
  section_heading("REMOTE BOOKMARKS", p);
  {
    RightToLeft row;
    row.next(button_width("+ Pin", true));
    if (small_button("+ Pin", "Pin current remote directory")) {
      const bool known = std::any_of(app.bookmarks.begin(), app.bookmarks.end(),
                                     [&](const app::Bookmark& b) { return b.path == app.remote_dir; });
      if (!known) app.bookmarks.push_back({bookmark_label(app.remote_dir), app.remote_dir, false});
    }
  }
  gap(2);

  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < app.bookmarks.size(); ++i) {
    const auto& bookmark = app.bookmarks[i];
    ImGui::PushID(static_cast<int>(i));
    if (selectable(("★  " + bookmark.label).c_str(), app.remote_dir == bookmark.path)) target = bookmark.path;
    if (app.drag && ctx.input.pointer && last_item_rect().contains(*ctx.input.pointer)) {
      app.drop_target = app::DropTarget{bookmark.path};
    }
    if (!bookmark.fixed) {
      ImGui::SameLine();
      if (small_button("×", "Remove bookmark")) remove = i;
    }
    ImGui::PopID();
  }
  if (remove) app.bookmarks.erase(app.bookmarks.begin() + static_cast<std::ptrdiff_t>(*remove));
}

void mounts(app::OrvexaApp& app, const theme::ThemePalette& p, std::optional<RemotePath>& target) {
  if (app.remote_mounts.empty()) return;
  gap(10);
  section_heading("REMOTE MOUNTS", p);
  gap(2);
  for (std::size_t i = 0; i < app.remote_mounts.size(); ++i) {
    const auto& mount = app.remote_mounts[i];
    ImGui::PushID(static_cast<int>(i));
    if (selectable(("💾  " + mount.label).c_str(), app.remote_dir == mount.mount_point)) target = mount.mount_point;
    ImGui::PopID();
  }
}

}  // namespace

void render_sidebar(app::OrvexaApp& app, const ViewContext& ctx) {
  const auto p = theme::palette(app.theme);
  brand_header(ctx, p);
  gap(8);
  connection_card(app, p);
  if (!app.logged_in) return;  // signed out by the card: the sign-in page follows
  gap(10);

  std::optional<RemotePath> target;
  ImGui::BeginChild("sidebar_scroll", {0, 0}, false);
  bookmarks(app, ctx, p, target);
  mounts(app, p, target);
  gap(10);
  section_heading("REMOTE TREE", p);
  gap(2);
  std::vector<TreeAction> actions;
  render_tree_node(app, ctx, app.remote_root, 0, actions);
  ImGui::EndChild();

  if (auto clicked = apply_tree_actions(app, actions)) target = std::move(clicked);
  if (target) {
    app.active_pane = app::PaneSide::Remote;
    app.navigate_to(*target, app::History::Push);
  }
}

}  // namespace orvexa::ui
