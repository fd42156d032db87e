#include "ui/views/status_bar.hpp"

#include "app/identity.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

namespace orvexa::ui {
namespace {

std::string items(std::size_t n) { return std::to_string(n) + " item(s)"; }

void disk_space(const protocol::DiskSpaceInfo& info, const theme::ThemePalette& p) {
  const long used = std::lround(static_cast<double>(info.used_fraction()) * 100.0);
  vertical_separator();
  ui::text("💾 Free: " + protocol::format_size(info.available_bytes) + " / " + protocol::format_size(info.total_bytes) +
            " (" + std::to_string(used) + "% used)",
        {theme::TextStyle::Small, used >= 90 ? p.danger : p.text_secondary});
}

void clipboard(const app::Clipboard& clip, const theme::ThemePalette& p) {
  vertical_separator();
  ui::text(std::string("Clipboard: ") + (clip.cut ? "Cut" : "Copied") + " " +
            (clip.side == app::PaneSide::Remote ? "Remote" : "Local") + " " + items(clip.items.size()),
        {theme::TextStyle::Small, p.warning});
}

}  // namespace

std::string transfers_toggle_text(std::size_t active, std::size_t listed) {
  if (active > 0) return "⇅ Transfers (" + std::to_string(active) + " active)";
  if (listed > 0) return "⇅ Transfers (" + std::to_string(listed) + ")";
  return "⇅ Transfers";
}

void render_status_row(app::OrvexaApp& app, std::size_t active_transfers) {
  const app::AppState& s = app.state();
  const auto p = theme::palette(s.view.theme);
  ImGui::AlignTextToFramePadding();
  const std::string counts =
      s.view.split_local_pane ? "Local: " + items(s.local.rows.size()) + "  •  Remote: " + items(s.remote.rows.size())
                              : "Remote: " + items(s.remote.rows.size());
  ui::text(counts, {theme::TextStyle::Small, p.text_secondary});
  if (s.session.disk_space) disk_space(*s.session.disk_space, p);
  if (s.clipboard) clipboard(*s.clipboard, p);

  RightToLeft row;
  const std::string toggle = transfers_toggle_text(active_transfers, s.transfers.items.size()) + "##drawer_toggle";
  row.next(selectable_width(toggle.c_str(), theme::TextStyle::Small));
  if (selectable(toggle.c_str(), s.transfers.drawer_open, {theme::TextStyle::Small})) app.toggle_drawer();
  row.next(separator_width());
  vertical_separator_here();
  row.next(text_width(app::MAKER_WEB_DOMAIN, theme::TextStyle::Small));
  hyperlink(app::MAKER_WEB_DOMAIN, app::MAKER_WEB_ADDRESS, {theme::TextStyle::Small, p.accent_text});
}

}  // namespace orvexa::ui
