#pragma once
// The remote folder tree of the sidebar. Clicks are recorded as actions while the tree is
// drawn and applied after it, so the tree's collections never change under the drawing.

#include "app/app.hpp"
#include "ui/view_context.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace orvexa::ui {

namespace tree {
struct Navigate {
  app::RemotePath path;
};
struct Toggle {
  app::RemotePath path;
};
struct Retry {  // an expanded folder with nothing known is listed again
  app::RemotePath path;
};
}  // namespace tree
using TreeAction = std::variant<tree::Navigate, tree::Toggle, tree::Retry>;

// Depths 0 to this are drawn.
inline constexpr int MAX_TREE_DEPTH = 12;

// Draws the node of `path` and, when expanded, its sub-tree; appends the clicks to `actions`.
void render_tree_node(app::OrvexaApp& app, const ViewContext& ctx, const app::RemotePath& path, int depth,
                      std::vector<TreeAction>& actions);

// Applies the actions in click order; returns the folder to open, the last one clicked.
std::optional<app::RemotePath> apply_tree_actions(app::OrvexaApp& app, const std::vector<TreeAction>& actions);

}  // namespace orvexa::ui
