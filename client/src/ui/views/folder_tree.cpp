/*
 * Draws the sidebar's folder tree by recursion and leaves its clicks for later. render_tree_node
 * draws one row, then for an expanded folder its children, a loading line or a retry button, and
 * appends clicks to a list shared by the whole recursion. apply_tree_actions then works through
 * that list: it toggles and retries through the app at once, but only hands back the folder to
 * open.
 */
#include "ui/views/folder_tree.hpp"

#include "remote_path/remote_path.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <string>

namespace orvexa::ui {
namespace {

constexpr float INDENT = 12;

std::string node_name(const app::RemotePath& path) {
  return remote_path::remote_file_name(path).value_or(path.str());
}

void indent(float points) {
  ImGui::Dummy({points * theme::ui_scale(), 0});
  ImGui::SameLine(0, 0);
}

}  // namespace

void render_tree_node(app::OrvexaApp& app, const ViewContext& ctx, const app::RemotePath& path, int depth,
                      std::vector<TreeAction>& actions) {
  if (depth > MAX_TREE_DEPTH) return;
  const app::AppState& s = app.state();
  const auto p = theme::palette(s.view.theme);
  const bool expanded = s.tree.expanded.contains(path);
  const bool current = s.remote.dir == path;

  // The arrows and folder names repeat across the tree, so the path gives each row an ImGui ID of
  // its own.
  ImGui::PushID(path.c_str());
  indent(static_cast<float>(depth) * INDENT);
  if (small_button(expanded ? "▾" : "▸")) actions.push_back(tree::Toggle{path});
  ImGui::SameLine();

  const auto& drop = s.overlays.drop_target;
  // The side is checked before std::get, which throws when the variant holds the other type of
  // path.
  const bool dropping = drop && drop->side() == app::PaneSide::Remote && std::get<app::RemotePath>(drop->folder) == path;
  TextLook look;
  if (dropping) {
    look.color = p.success;
  } else if (current) {
    look = {theme::TextStyle::Strong, p.accent_text};
  } else {
    look.color = p.text;
  }
  if (selectable(("📁 " + node_name(path)).c_str(), current, look)) actions.push_back(tree::Navigate{path});
  // Uses the rectangle of the item just drawn, so it must directly follow the folder's label.
  app.offer_sidebar_drop_target(path, last_item_rect(), ctx.input.pointer);
  ImGui::PopID();

  if (!expanded) return;
  if (s.tree.loading.contains(path)) {
    // Sits 18 points further in than a child's arrow: under a node at depth 2 the indent is 3 * 12
    // + 18 = 54 points.
    indent(static_cast<float>(depth + 1) * INDENT + 18);
    ui::text("Loading...", {theme::TextStyle::Small, p.muted});
  } else if (const auto it = s.tree.children.find(path); it != s.tree.children.end()) {
    // Nothing changes the tree while it is drawn: its clicks wait in `actions`.
    for (const auto& child : it->second) render_tree_node(app, ctx, child.path, depth + 1, actions);
  } else {
    // Expanded, nothing known and nothing on its way: its listing failed (or was never
    // asked for); the user can ask again instead of looking at an empty node.
    ImGui::PushID(path.c_str());
    indent(static_cast<float>(depth + 1) * INDENT + 18);
    if (small_button("⟳ Retry", "List this folder again")) actions.push_back(tree::Retry{path});
    ImGui::PopID();
  }
}

std::optional<app::RemotePath> apply_tree_actions(app::OrvexaApp& app, const std::vector<TreeAction>& actions) {
  std::optional<app::RemotePath> target;
  for (const auto& action : actions) {
    if (const auto* toggle = std::get_if<tree::Toggle>(&action)) {
      app.toggle_tree_node(toggle->path);
    } else if (const auto* retry = std::get_if<tree::Retry>(&action)) {
      app.retry_tree_node(retry->path);
    } else if (const auto* navigate = std::get_if<tree::Navigate>(&action)) {
      // A later click overwrites an earlier one; with no folder name clicked the result stays
      // empty.
      target = navigate->path;
    }
  }
  return target;
}

}  // namespace orvexa::ui
