/*
 * Draws the sidebar top-down each frame and opens at most one remote folder once the drawing is
 * done. The brand mark and the connection card stay fixed, while bookmarks, mounts and the folder
 * tree share one scrolling child window. Bookmarks and mounts write a clicked folder into the same
 * optional target, and the tree collects its actions in a list. That list is applied after the
 * child has ended, and a folder it yields replaces the target.
 */
#include "ui/views/sidebar.hpp"

#include "remote_path/remote_path.hpp"
#include "ui/views/folder_tree.hpp"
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
// Used only for the aspect: at scale 1 a mark 22 high is drawn 22 * 386 / 213, about 39.9 wide.
const ImVec2 PRIMARY_MARK_PIXELS{386, 213};
constexpr float BRAND_NAME_POINTS = 14.5f;

void section_heading(const char* text, const theme::ThemePalette& p) {
  ui::text(text, {theme::TextStyle::SmallStrong, p.muted});
}

std::string protocol_name(std::string protocol) {
  if (protocol.ends_with("://")) protocol.resize(protocol.size() - 3);
  // toupper is undefined for negative values, so each byte goes in as unsigned char; typed text
  // may hold bytes above 127.
  std::transform(protocol.begin(), protocol.end(), protocol.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return protocol;
}

void brand_header(const ViewContext& ctx, const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  if (ctx.brand.primary_mark) {
    // At most 22 high, its aspect kept: the mark is wider than high.
    const float h = BRAND_MARK_HEIGHT * s;
    ImGui::Image(*ctx.brand.primary_mark, {h * PRIMARY_MARK_PIXELS.x / PRIMARY_MARK_PIXELS.y, h});
    ImGui::SameLine();
  }
  // The group makes both lines one item beside the mark; without it the second line would start
  // back at the left edge.
  ImGui::BeginGroup();
  ui::text("Sorvani", {.style = theme::TextStyle::Strong, .color = p.text, .size = BRAND_NAME_POINTS});
  ui::text("File Rezizodu", {theme::TextStyle::Small, p.accent_text});
  ImGui::EndGroup();
}

void connection_card(app::OrvexaApp& app, const theme::ThemePalette& p) {
  const app::AppState& s = app.state();
  // Acted on only after the card's frame has closed, when nothing here reads the session any more.
  bool sign_out = false;
  {
    Frame card({.fill = p.card, .stroke = p.border, .rounding = 8, .margin_x = {10, 10}, .margin_y = {10, 10},
                .width = ImGui::GetContentRegionAvail().x});
    ui::text("●", {.color = p.success});
    ImGui::SameLine();
    ui::text(s.session.signed_in_host, {theme::TextStyle::Strong, p.text});
    ui::text("👤 " + s.session.signed_in_user, {theme::TextStyle::Small, p.accent_text});
    ui::text(protocol_name(s.form.protocol) + " mTLS • v" + s.session.server_version, {theme::TextStyle::Small, p.muted});
    if (s.watch.watched_dir) {
      ImGui::SameLine();
      ui::text("• Live", {theme::TextStyle::Small, p.success});
    }
    space(6);
    sign_out = small_button("🔒 Sign Out / Switch Server");
  }
  // Through the controller, which asks first when a tab holds unsaved text.
  if (sign_out) app.sign_out();
}

void bookmarks(app::OrvexaApp& app, const ViewContext& ctx, const theme::ThemePalette& p,
               std::optional<RemotePath>& target) {
  const app::AppState& s = app.state();
  ImGui::AlignTextToFramePadding();
  section_heading("REMOTE BOOKMARKS", p);
  bool pin = false;
  {
    RightToLeft row;
    // The width is measured with the same label as the button drawn next, so the place reserved at
    // the right fits it.
    row.next(button_width("+ Pin", true));
    pin = small_button("+ Pin", "Pin current remote directory");
  }
  space(2);

  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < s.bookmarks.size(); ++i) {
    const auto& bookmark = s.bookmarks[i];
    // Each row has its own id scope, as the "×" buttons share one label and two bookmarks may
    // share a name.
    ImGui::PushID(static_cast<int>(i));
    // A long label gives way to its remove button and stays inside the sidebar.
    float room = ImGui::GetContentRegionAvail().x;
    // A fixed bookmark has no remove button, so its label keeps the whole width.
    if (!bookmark.fixed) room -= button_width("×", true) + ImGui::GetStyle().ItemSpacing.x;
    if (selectable(("★  " + bookmark.label).c_str(), s.remote.dir == bookmark.path, {}, nullptr, room)) {
      target = bookmark.path;
    }
    // Must come before the remove button is drawn, while the last item is still the bookmark's
    // row.
    app.offer_sidebar_drop_target(bookmark.path, last_item_rect(), ctx.input.pointer);
    if (!bookmark.fixed) {
      ImGui::SameLine();
      if (small_button("×", "Remove bookmark")) remove = i;
    }
    ImGui::PopID();
  }
  // After the rows, so the list does not change under the loop.
  if (pin) app.pin_current_folder();
  if (remove) app.remove_bookmark(*remove);
}

void mounts(const app::AppState& s, const theme::ThemePalette& p, std::optional<RemotePath>& target) {
  // Leaves before the heading, so an empty list shows no section at all.
  if (s.session.remote_mounts.empty()) return;
  space(10);
  section_heading("REMOTE MOUNTS", p);
  space(2);
  for (std::size_t i = 0; i < s.session.remote_mounts.size(); ++i) {
    const auto& mount = s.session.remote_mounts[i];
    ImGui::PushID(static_cast<int>(i));
    if (selectable(("💾  " + mount.label).c_str(), s.remote.dir == mount.mount_point, {}, nullptr,
                   ImGui::GetContentRegionAvail().x)) {
      target = mount.mount_point;
    }
    ImGui::PopID();
  }
}

}  // namespace

void render_sidebar(app::OrvexaApp& app, const ViewContext& ctx) {
  const app::AppState& s = app.state();
  const auto p = theme::palette(s.view.theme);
  brand_header(ctx, p);
  space(8);
  connection_card(app, p);
  // This is ahead of BeginChild, so leaving early keeps the Begin and End calls paired.
  if (!app.logged_in()) return;  // signed out by the card: the sign-in page follows
  space(10);

  std::optional<RemotePath> target;
  // A size of zero takes all the space left; EndChild must follow whatever BeginChild returns.
  ImGui::BeginChild("sidebar_scroll", {0, 0}, false);
  bookmarks(app, ctx, p, target);
  mounts(s, p, target);
  space(10);
  section_heading("REMOTE TREE", p);
  space(2);
  std::vector<TreeAction> actions;
  render_tree_node(app, ctx, s.session.remote_root, 0, actions);
  ImGui::EndChild();

  if (auto clicked = apply_tree_actions(app, actions)) target = std::move(clicked);
  // The folder is opened last, so every row above was compared with the same current folder.
  if (target) app.open_folder(app::PaneSide::Remote, *target);
}

}  // namespace orvexa::ui
