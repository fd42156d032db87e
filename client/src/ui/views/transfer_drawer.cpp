#include "ui/views/transfer_drawer.hpp"
#include "text/path_text.hpp"

#include "ui/views/status_bar.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace orvexa::ui {
namespace {

using Kind = net::TransferState::Kind;

constexpr float BAR_WIDTH = 290;
constexpr float LABEL_COLUMN_MAX = 240;  // points; a longer name is cut with an ellipsis
constexpr float LIST_MAX_HEIGHT = 150;

void drawer_header(app::OrvexaApp& app, const theme::ThemePalette& p) {
  ImGui::AlignTextToFramePadding();
  ui::text("Transfer Queue", {theme::TextStyle::Strong, p.text});
  RightToLeft row;
  row.next(button_width("Hide", true));
  if (small_button("Hide")) app.set_drawer_open(false);
  row.next(button_width("Clear Finished", true));
  if (small_button("Clear Finished")) app.clear_finished_transfers();
}

// One transfer; what its buttons ask for is returned, to be applied after the list.
struct RowClick {
  bool pause = false;
  bool cancel = false;
};

// The one width of the names' column: the widest name, up to LABEL_COLUMN_MAX, so the bars
// of all rows start at one place.
float label_column(const std::map<std::uint64_t, app::TransferItem>& items) {
  float widest = 0;
  for (const auto& [id, item] : items) widest = std::max(widest, text_width(item.label, theme::TextStyle::Strong));
  return std::min(widest, px(LABEL_COLUMN_MAX));
}

RowClick transfer_row(const app::TransferItem& item, float label_width, const theme::ThemePalette& p) {
  RowClick click;
  const float s = theme::ui_scale();
  const Kind kind = item.state.kind();
  ImGui::AlignTextToFramePadding();
  ui::text(item.is_download ? "⬇" : "⬆", {.color = p.accent_text});
  ImGui::SameLine();
  const float label_x = ImGui::GetCursorPosX();
  text_within(item.label, {theme::TextStyle::Strong}, label_width);
  const std::string where = "Remote: " + item.remote_path.str() + "\nLocal: " + text::path_to_utf8(item.local_path);
  tooltip_on_hover(where.c_str());
  ImGui::SameLine(label_x + label_width + ImGui::GetStyle().ItemSpacing.x);

  const std::string text = transfer_bar_text(item);
  const theme::Color fill = kind == Kind::Failed ? p.danger : p.accent;
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, theme::vec4(fill));
  ImGui::ProgressBar(transfer_fraction(item), {BAR_WIDTH * s, 0}, text.c_str());
  ImGui::PopStyleColor();
  note_item(ItemKind::ProgressBar, text, true, false, std::nullopt, fill);

  if (kind == Kind::Failed) {
    ImGui::SameLine();
    ui::text(item.state.message(), {theme::TextStyle::Small, p.danger});
  }
  if (kind == Kind::Running || kind == Kind::Paused) {
    ImGui::SameLine();
    click.pause = small_button(item.control.is_paused() ? "▶ Resume" : "⏸ Pause");
    ImGui::SameLine();
    click.cancel = small_button("✕ Cancel");
  }
  return click;
}

void transfer_list(app::OrvexaApp& app, const theme::ThemePalette& p) {
  const auto& items = app.state().transfers.items;
  if (items.empty()) {
    ui::text("No active or recent transfers.", {.color = p.muted});
    return;
  }
  const float s = theme::ui_scale();
  const float row_height = ImGui::GetFrameHeightWithSpacing();
  const float height = std::min(LIST_MAX_HEIGHT * s, row_height * static_cast<float>(items.size()));
  std::optional<std::uint64_t> pause, cancel;
  const float label_width = label_column(items);
  ImGui::BeginChild("transfer_list", {0, height}, false);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    ImGui::PushID(static_cast<int>(it->first));
    const RowClick click = transfer_row(it->second, label_width, p);
    if (click.pause) pause = it->first;
    if (click.cancel) cancel = it->first;
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (pause) app.toggle_transfer_pause(*pause);
  if (cancel) app.cancel_transfer(*cancel);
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

void render_bottom_panel(app::OrvexaApp& app, const ViewContext&, std::size_t active_transfers) {
  const auto p = theme::palette(app.state().view.theme);
  if (app.state().transfers.drawer_open) {
    ImGui::Dummy({0, 2 * theme::ui_scale()});
    drawer_header(app, p);
    ImGui::Separator();
    transfer_list(app, p);
    ImGui::Separator();
  }
  render_status_row(app, active_transfers);
}

}  // namespace orvexa::ui
