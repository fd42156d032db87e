#include "ui/views/editor_tab.hpp"

#include "protocol/records.hpp"
#include "syntax/language.hpp"
#include "text/utf8.hpp"
#include "theme/theme.hpp"
#include "ui/views/code_editor.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace orvexa::ui {
namespace {

struct ToolbarClicks {
  bool save = false;
  bool reload = false;
  bool download = false;
};

// A label centred on the row of buttons that starts at `row_y`, whatever its font's size. One
// wider than `max_width` pixels is cut there with an ellipsis and shows whole in its tooltip.
void text_in(const theme::Color& color, ImFont* font, const char* text, float row_y, float max_width = FLT_MAX) {
  const float row_height = ImGui::GetFrameHeight();
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(color));
  ImGui::SetCursorPosY(row_y + std::max(0.0f, (row_height - ImGui::GetFontSize()) / 2));
  const ImVec2 size = ImGui::CalcTextSize(text);
  const bool cut = size.x > max_width;
  if (cut) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float right = at.x + std::max(0.0f, max_width);
    ImGui::Dummy({right - at.x, size.y});
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, {right, at.y + size.y}, right, right, text, nullptr, &size);
  } else {
    ImGui::TextUnformatted(text);
  }
  ImGui::PopStyleColor();
  ImGui::PopFont();
  note_item(ItemKind::Label, text, true, false, color);
  if (cut) tooltip_on_hover(text);
}

ToolbarClicks toolbar(const app::EditorTab& tab, const theme::ThemePalette& p) {
  ToolbarClicks clicks;
  const float row_y = ImGui::GetCursorPosY();
  // Every item of the row starts at its top; the labels centre themselves on it.
  const auto same_line = [row_y](float x = 0.0f) {
    ImGui::SameLine(x);
    ImGui::SetCursorPosY(row_y);
  };
  const char* const save_label = "💾 Save (Ctrl+S)";
  const char* const reload_label = "⟳ Reload";
  const char* const download_label = "⬇ Download";
  const char* const modified_label = "• Modified";
  const std::string language(syntax::label(tab.language));
  const bool modified = tab.is_modified();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = style.ItemSpacing.x;
  const ButtonLook save_look{.fill = p.accent, .text = theme::WHITE};
  const float buttons =
      button_width(save_label, save_look) + button_width(reload_label) + button_width(download_label) + gap * 2;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // The path gives way first, so the language, the mark and the buttons stay in view in a
  // narrow window.
  ImFont* small = theme::font(theme::TextStyle::Small);
  ImFont* small_strong = theme::font(theme::TextStyle::SmallStrong);
  const float labels = 1.0f + gap + selectable_width(language.c_str(), theme::TextStyle::SmallStrong) + gap +
                       (modified ? selectable_width(modified_label, theme::TextStyle::Small) + gap : 0.0f);
  const float path_room = right - buttons - gap - labels - ImGui::GetCursorPosX();

  text_in(p.text_secondary, theme::font(theme::TextStyle::Monospace), text::to_lossy(tab.path.str()).c_str(), row_y,
          path_room);
  same_line();
  {
    // A separator over the middle of the row.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    ImGui::GetWindowDrawList()->AddLine({at.x, at.y + h * 0.2f}, {at.x, at.y + h * 0.8f},
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy({1.0f, h});
  }
  same_line();
  text_in(p.accent_text, small_strong, language.c_str(), row_y);
  if (modified) {
    same_line();
    text_in(p.warning, small, modified_label, row_y);
  }

  // The buttons sit at the right end, Download outermost, and after the labels.
  ImGui::SameLine();
  same_line(std::max(ImGui::GetCursorPosX(), right - buttons));
  clicks.save = button(save_label, save_look, nullptr, tab.can_save());
  same_line();
  clicks.reload = button(reload_label);
  same_line();
  clicks.download = button(download_label);
  ImGui::Separator();
  return clicks;
}

void loading_view(const theme::ThemePalette& p) {
  const char* const label = "Streaming file from server...";
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float w = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(label).x;
  ImGui::SetCursorPos({ImGui::GetCursorPosX() + std::max(0.0f, (avail.x - w) / 2),
                       ImGui::GetCursorPosY() + std::max(0.0f, (avail.y - ImGui::GetTextLineHeight()) / 2)});
  spinner(p.accent);
  ImGui::SameLine();
  ImGui::TextUnformatted(label);
}

void centred_text(const std::string& text, const theme::Color& color) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = ImGui::CalcTextSize(text.c_str()).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) / 2));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(color));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void error_view(const app::EditorTab& tab, const theme::ThemePalette& p) {
  ImGui::Dummy({0, 40});
  centred_text(*tab.error, p.danger);
  ImGui::Dummy({0, 10});
  centred_text("File size: " + protocol::format_size(tab.size), p.text);
}

}  // namespace

void render_editor_tab(app::OrvexaApp& app, const ViewContext&) {
  const app::AppState& s = app.state();
  if (!s.editors.active) return;
  const app::EditorTab* tab = app.find_editor(*s.editors.active);
  if (tab == nullptr) return;
  const auto p = theme::palette(s.view.theme);
  const app::RemotePath path = tab->path;

  // Each file keeps its own scroll position under its own id.
  ImGui::PushID(path.str().data(), path.str().data() + path.str().size());
  const ToolbarClicks clicks = toolbar(*tab, p);
  if (tab->loading) {
    loading_view(p);
  } else if (tab->error) {
    error_view(*tab, p);
  } else {
    ImFont* mono = theme::font(theme::TextStyle::Code);
    if (mono) ImGui::PushFont(mono);
    // Typing edits the tab's text in place, so the field shows it at once.
    const CodeText code{tab->text, tab->revision, [&](const app::TextEdit& edit) { app.edit_editor_text(path, edit); }};
    code_editor("##code", code, {tab->language, s.view.theme == theme::ThemeMode::Dark}, ImGui::GetContentRegionAvail());
    if (mono) ImGui::PopFont();
  }
  ImGui::PopID();

  // The clicks act after the tab was drawn; each may change or replace the tab.
  if (clicks.save) app.save_editor_tab(path);
  if (clicks.reload) app.reload_editor(path);
  if (clicks.download) app.download_editor_file(path);
}

}  // namespace orvexa::ui
