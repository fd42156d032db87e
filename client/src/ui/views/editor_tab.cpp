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
#include <string>

namespace orvexa::ui {
namespace {

struct ToolbarClicks {
  bool save = false;
  bool reload = false;
  bool download = false;
};

// A label centred on the row of buttons that starts at `row_y`, whatever its font's size.
void text_in(const theme::Color& color, ImFont* font, const char* text, float row_y) {
  const float row_height = ImGui::GetFrameHeight();
  if (font) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(color));
  ImGui::SetCursorPosY(row_y + std::max(0.0f, (row_height - ImGui::GetFontSize()) / 2));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
  note_item(ItemKind::Label, text, true, false, color);
}

ToolbarClicks toolbar(const app::EditorTab& tab, const theme::ThemePalette& p) {
  ToolbarClicks clicks;
  const float row_y = ImGui::GetCursorPosY();
  // Every item of the row starts at its top; the labels centre themselves on it.
  const auto same_line = [row_y](float x = 0.0f) {
    ImGui::SameLine(x);
    ImGui::SetCursorPosY(row_y);
  };
  text_in(p.text_secondary, theme::font(theme::TextStyle::Monospace), text::to_lossy(tab.path.str()).c_str(),
          row_y);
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
  text_in(p.accent_text, theme::font(theme::TextStyle::SmallStrong), std::string(syntax::label(tab.language)).c_str(), row_y);
  if (tab.is_modified()) {
    same_line();
    text_in(p.warning, theme::font(theme::TextStyle::Small), "• Modified", row_y);
  }

  // The buttons sit at the right end, Download outermost.
  const char* const save_label = "💾 Save (Ctrl+S)";
  const char* const reload_label = "⟳ Reload";
  const char* const download_label = "⬇ Download";
  const ImGuiStyle& style = ImGui::GetStyle();
  const auto width = [&](const char* label) { return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2; };
  const float all = width(save_label) + width(reload_label) + width(download_label) + style.ItemSpacing.x * 2;
  const float right = ImGui::GetWindowContentRegionMax().x;
  same_line(std::max(ImGui::GetCursorPosX(), right - all));

  clicks.save = button(save_label, {.fill = p.accent, .text = theme::WHITE}, nullptr, tab.can_save());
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
  std::optional<std::string> edited;
  if (tab->loading) {
    loading_view(p);
  } else if (tab->error) {
    error_view(*tab, p);
  } else {
    ImFont* mono = theme::font(theme::TextStyle::Code);
    if (mono) ImGui::PushFont(mono);
    // A NUL byte would end the field's text there, and an edit would cut the file at it.
    const bool has_nul = tab->text.find('\0') != std::string::npos;
    edited = code_editor("##code", tab->text, tab->revision,
                         {tab->language, s.view.theme == theme::ThemeMode::Dark, has_nul},
                         ImGui::GetContentRegionAvail());
    if (mono) ImGui::PopFont();
  }
  ImGui::PopID();

  // The edit and the clicks act after the tab was drawn; each may change or replace the tab.
  if (edited) app.edit_editor_text(path, std::move(*edited));
  if (clicks.save) app.save_editor_tab(path);
  if (clicks.reload) app.reload_editor(path);
  if (clicks.download) app.download_editor_file(path);
}

}  // namespace orvexa::ui
