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

bool pointer_inside_last_item(const ViewContext& ctx) {
  return ctx.input.pointer && last_item_rect().contains(*ctx.input.pointer);
}

void indent(float points) {
  ImGui::Dummy({points * theme::ui_scale(), 0});
  ImGui::SameLine(0, 0);
}

}  // namespace

void render_tree_node(app::OrvexaApp& app, const ViewContext& ctx, const app::RemotePath& path, int depth,
                      std::vector<TreeAction>& actions) {
  if (depth > MAX_TREE_DEPTH) return;
  const auto p = theme::palette(app.theme);
  const bool expanded = app.tree_expanded.contains(path);
  const bool current = app.remote_dir == path;

  ImGui::PushID(path.c_str());
  indent(static_cast<float>(depth) * INDENT);
  if (small_button(expanded ? "▾" : "▸")) actions.push_back(tree::Toggle{path});
  ImGui::SameLine();

  const bool dropping = app.drop_target && app.drop_target->side() == app::PaneSide::Remote &&
                        std::get<app::RemotePath>(app.drop_target->folder) == path;
  TextLook look;
  if (dropping) {
    look.color = p.success;
  } else if (current) {
    look = {theme::TextStyle::Strong, p.accent_text};
  } else {
    look.color = p.text;
  }
  if (selectable(("📁 " + node_name(path)).c_str(), current, look)) actions.push_back(tree::Navigate{path});
  if (app.drag && pointer_inside_last_item(ctx)) app.drop_target = app::DropTarget{path};
  ImGui::PopID();

  if (!expanded) return;
  if (app.tree_loading.contains(path)) {
    indent(static_cast<float>(depth + 1) * INDENT + 18);
    label("Loading...", {theme::TextStyle::Small, p.muted});
  } else if (const auto it = app.tree_children.find(path); it != app.tree_children.end()) {
    // A copy: the cache may change later in the frame.
    const std::vector<app::FileEntry> children = it->second;
    for (const auto& child : children) render_tree_node(app, ctx, child.path, depth + 1, actions);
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
  auto request = [&](const app::RemotePath& path) {
    app.tree_loading.insert(path);
    app.backend->list_dir(path, app.show_hidden, path);
  };
  for (const auto& action : actions) {
    if (const auto* toggle = std::get_if<tree::Toggle>(&action)) {
      if (app.tree_expanded.erase(toggle->path) > 0) continue;
      app.tree_expanded.insert(toggle->path);
      if (!app.tree_children.contains(toggle->path) && !app.tree_loading.contains(toggle->path)) {
        request(toggle->path);
      }
    } else if (const auto* retry = std::get_if<tree::Retry>(&action)) {
      if (!app.tree_loading.contains(retry->path)) request(retry->path);
    } else if (const auto* navigate = std::get_if<tree::Navigate>(&action)) {
      target = navigate->path;
    }
  }
  return target;
}

}  // namespace orvexa::ui
