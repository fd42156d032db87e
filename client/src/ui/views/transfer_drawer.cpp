#include "ui/views/transfer_drawer.hpp"

#include "text/path_text.hpp"
#include "text/utf8.hpp"
#include "ui/views/status_bar.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orvexa::ui {
namespace {

using Kind = net::TransferState::Kind;

constexpr float BAR_WIDTH = 290;
constexpr float LIST_MAX_HEIGHT = 150;

void drawer_header(app::OrvexaApp& app, const theme::ThemePalette& p) {
  ImGui::AlignTextToFramePadding();
  label("Transfer Queue", {theme::TextStyle::Strong, p.text});
  RightToLeft row;
  row.next(button_width("Hide", true));
  if (small_button("Hide")) app.drawer_open = false;
  row.next(button_width("Clear Finished", true));
  if (small_button("Clear Finished")) {
    std::erase_if(app.transfers, [](const auto& kv) { return kv.second.state.is_final(); });
  }
}

void transfer_row(const app::TransferItem& item, const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  const Kind kind = item.state.kind();
  ImGui::AlignTextToFramePadding();
  label(item.is_download ? "⬇" : "⬆", {.color = p.accent_text});
  ImGui::SameLine();
  label(item.label, {theme::TextStyle::Strong});
  const std::string where =
      "Remote: " + text::to_lossy(item.remote_path.str()) + "\nLocal: " + text::path_to_utf8(item.local_path);
  tooltip_on_hover(where.c_str());
  ImGui::SameLine();

  const std::string text = transfer_bar_text(item);
  const theme::Color fill = kind == Kind::Failed ? p.danger : p.accent;
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, theme::vec4(fill));
  ImGui::ProgressBar(transfer_fraction(item), {BAR_WIDTH * s, 0}, text.c_str());
  ImGui::PopStyleColor();
  report_item(ItemKind::ProgressBar, text, true, false, std::nullopt, fill);

  if (kind == Kind::Failed) {
    ImGui::SameLine();
    label(item.state.message(), {theme::TextStyle::Small, p.danger});
  }
  if (kind == Kind::Running || kind == Kind::Paused) {
    ImGui::SameLine();
    if (small_button(item.control.is_paused() ? "▶ Resume" : "⏸ Pause")) item.control.toggle_pause();
    ImGui::SameLine();
    if (small_button("✕ Cancel")) item.control.cancel();
  }
}

void transfer_list(app::OrvexaApp& app, const theme::ThemePalette& p) {
  if (app.transfers.empty()) {
    label("No active or recent transfers.", {.color = p.muted});
    return;
  }
  const float s = theme::ui_scale();
  const float row_height = ImGui::GetFrameHeightWithSpacing();
  const float height = std::min(LIST_MAX_HEIGHT * s, row_height * static_cast<float>(app.transfers.size()));
  ImGui::BeginChild("transfer_list", {0, height}, false);
  for (auto it = app.transfers.rbegin(); it != app.transfers.rend(); ++it) {
    ImGui::PushID(static_cast<int>(it->first));
    transfer_row(it->second, p);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace

float transfer_fraction(const app::TransferItem& item) {
  if (item.total == 0) return item.state.kind() == Kind::Done ? 1.0f : 0.0f;
  return std::min(1.0f, static_cast<float>(item.done) / static_cast<float>(item.total));
}

std::string transfer_bar_text(const app::TransferItem& item) {
  switch (item.state.kind()) {
    case Kind::Running: {
      const long percent = std::lround(transfer_fraction(item) * 100.0f);
      const auto rate = static_cast<std::uint64_t>(std::max(0.0, item.rate));
      return std::to_string(percent) + "% • " + protocol::format_size(item.done) + " / " +
             protocol::format_size(item.total) + " (" + protocol::format_size(rate) + "/s)";
    }
    case Kind::Paused: return "Paused";
    case Kind::Done: return "Done (" + protocol::format_size(item.done) + ")";
    case Kind::Cancelled: return "Cancelled";
    case Kind::Failed: return "Failed";
  }
  return {};
}

void render_bottom_panel(app::OrvexaApp& app, const ViewContext&, const app::FrameRows& rows,
                         std::size_t active_transfers) {
  const auto p = theme::palette(app.theme);
  if (app.drawer_open) {
    ImGui::Dummy({0, 2 * theme::ui_scale()});
    drawer_header(app, p);
    ImGui::Separator();
    transfer_list(app, p);
    ImGui::Separator();
  }
  render_status_row(app, rows, active_transfers);
}

}  // namespace orvexa::ui
