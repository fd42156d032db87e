#include "ui/dialogs/properties.hpp"
#include "text/path_text.hpp"

#include "app/display.hpp"
#include "text/utf8.hpp"
#include "theme/theme.hpp"
#include "ui/views/app_field.hpp"
#include "ui/widgets/widgets.hpp"

#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <string>

namespace orvexa::ui {
namespace {

using protocol::EntryKind;

bool is_remote(const app::modal::Properties& d) { return app::side_of(d.path) == app::PaneSide::Remote; }

struct Kind {
  const char* icon;
  const char* label;
};

Kind kind_of(EntryKind kind) {
  switch (kind) {
    case EntryKind::File: return {"📄", "Regular File"};
    case EntryKind::Directory: return {"📁", "Directory"};
    case EntryKind::Symlink: return {"🔗", "Symbolic Link"};
    case EntryKind::Other: break;
  }
  return {"⚙", "Special File"};
}

std::string path_text(const app::PanePath& path) {
  if (const auto* remote = std::get_if<app::RemotePath>(&path)) return text::to_lossy(remote->str());
  return text::path_to_utf8(std::get<std::filesystem::path>(path));
}

std::string id_part(const char* unknown, const std::optional<std::string>& name, std::optional<std::uint32_t> id) {
  if (!id) return "—";
  if (name) return *name + " (" + std::to_string(*id) + ")";
  return std::string(unknown) + " " + std::to_string(*id);
}

void coloured(const theme::Color& color, const std::string& text, theme::TextStyle style = theme::TextStyle::Body) {
  ImFont* font = style == theme::TextStyle::Body ? nullptr : theme::font(style);
  if (font) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(color));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

bool small_text_button(const char* label) {
  ImFont* font = theme::font(theme::TextStyle::Small);
  if (font) ImGui::PushFont(font);
  const bool clicked = small_button(label);
  if (font) ImGui::PopFont();
  return clicked;
}

void label_cell(const theme::ThemePalette& p, const char* label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  coloured(p.text_secondary, label, theme::TextStyle::Strong);
  ImGui::TableNextColumn();
}

void overview(app::OrvexaApp& app, const app::modal::Properties& d, const theme::ThemePalette& p) {
  const auto& f = *d.properties;
  const Kind kind = kind_of(f.kind);
  const bool folder = f.kind == EntryKind::Directory;

  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(26.0f / theme::text_size(theme::TextStyle::Body));
  ImGui::TextUnformatted(kind.icon);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  coloured(p.text, text::to_lossy(f.name), theme::TextStyle::Title);
  coloured(p.text_secondary, std::string(kind.label) + " • " + f.mime_type, theme::TextStyle::Small);
  ImGui::EndGroup();

  space(8);
  ImGui::Separator();
  const float s = theme::ui_scale();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {7 * s, 3 * s});
  if (ImGui::BeginTable("props_overview_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    const std::string location = path_text(d.path);
    label_cell(p, "Location");
    coloured(p.text, location, theme::TextStyle::Small);
    ImGui::SameLine();
    if (small_text_button("Copy##path")) {
      ImGui::SetClipboardText(location.c_str());
      app.push_toast("Copied path", app::ToastKind::Info);
    }
    if (f.symlink_target) {
      label_cell(p, "Symlink Target");
      coloured(p.accent_text, text::to_lossy(f.symlink_target->str()), theme::TextStyle::Small);
    }
    label_cell(p, folder ? "Total Size" : "Size");
    coloured(p.text,
             protocol::format_size(f.size_bytes) + " (" + std::to_string(f.size_bytes) + " bytes)" +
                 (f.partial_scan ? " — partial scan" : ""),
             theme::TextStyle::Strong);
    label_cell(p, "Disk Usage");
    ImGui::Text("%s (%llu bytes)", protocol::format_size(f.disk_usage_bytes).c_str(),
                static_cast<unsigned long long>(f.disk_usage_bytes));
    if (folder) {
      label_cell(p, "Contents");
      ImGui::Text("%llu file(s), %llu subfolder(s)", static_cast<unsigned long long>(f.file_count),
                  static_cast<unsigned long long>(f.dir_count));
    }
    label_cell(p, "Modified");
    ImGui::TextUnformatted(app::format_timestamp(f.modified_unix).c_str());
    label_cell(p, "Accessed");
    ImGui::TextUnformatted(app::format_timestamp(f.accessed_unix).c_str());
    if (f.created_unix) {
      label_cell(p, "Created");
      ImGui::TextUnformatted(app::format_timestamp(f.created_unix).c_str());
    }
    if (f.owner_uid || f.group_gid) {
      label_cell(p, "Owner / Group");
      const std::string owner = id_part("uid", f.owner_name, f.owner_uid);
      const std::string group = id_part("gid", f.group_name, f.group_gid);
      ImGui::Text("%s  :  %s", owner.c_str(), group.c_str());
    }
    if (f.inode && f.hard_links) {
      label_cell(p, "Inode / Links");
      ImGui::Text("inode %llu  •  %llu hard link(s)", static_cast<unsigned long long>(*f.inode),
                  static_cast<unsigned long long>(*f.hard_links));
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();

  if (f.disk_space) {
    const auto& ds = *f.disk_space;
    space(10);
    ImGui::Separator();
    coloured(p.text, "Storage Volume", theme::TextStyle::Strong);
    space(4);
    const float fraction = ds.used_fraction();
    const long percent = std::lround(fraction * 100.0f);
    const std::uint64_t used = ds.available_bytes > ds.total_bytes ? 0 : ds.total_bytes - ds.available_bytes;
    const std::string text = protocol::format_size(used) + " used • " + protocol::format_size(ds.available_bytes) +
                             " free of " + protocol::format_size(ds.total_bytes) + " (" + std::to_string(percent) +
                             "%)";
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, theme::vec4(percent >= 90 ? p.danger : p.accent));
    ImGui::ProgressBar(fraction, {-1, 0}, text.c_str());
    ImGui::PopStyleColor();
  }
}

// The three scopes' read, write and execute boxes on `mode`; each change goes to the controller.
void permission_grid(app::OrvexaApp& app, std::uint32_t mode, const theme::ThemePalette& p) {
  const float s = theme::ui_scale();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {7 * s, 2 * s});
  if (ImGui::BeginTable("props_permission_grid", 4, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    for (const char* head : {"Scope", "Read", "Write", "Execute"}) {
      ImGui::TableNextColumn();
      coloured(p.muted, head, theme::TextStyle::Small);
    }
    const char* const scopes[] = {"Owner", "Group", "Other"};
    const char* const bits[] = {"Read", "Write", "Execute"};
    for (int row = 0; row < 3; ++row) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(scopes[row]);
      for (int bit = 0; bit < 3; ++bit) {
        ImGui::TableNextColumn();
        const std::uint32_t mask = 1u << (8 - row * 3 - bit);
        ImGui::PushID(row * 3 + bit);
        const auto on = check_box("##bit", (mode & mask) != 0);
        ImGui::PopID();
        note_item(ItemKind::Check, std::string(scopes[row]) + " " + bits[bit], true, (mode & mask) != 0);
        if (on) app.set_permission_bit(mask, *on);
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void permissions(app::OrvexaApp& app, const app::modal::Properties& d, const theme::ThemePalette& p) {
  const auto& f = *d.properties;
  space(10);
  ImGui::Separator();
  coloured(p.text, "Permissions (chmod)", theme::TextStyle::Strong);
  ImGui::SameLine();
  char current[64];
  std::snprintf(current, sizeof current, "Current: %s (%04o)", f.format_permissions().c_str(),
                f.permissions & protocol::PERMISSION_BITS);
  coloured(p.accent_text, current, theme::TextStyle::Small);
  space(4);
  permission_grid(app, d.mode, p);
  space(4);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Octal:");
  ImGui::SameLine();
  app_field(app, "##octal", app::TextField::OctalMode, d.octal_text, {.width = px(68), .monospace = true});
  // What does not parse changes nothing; Apply waits until the text is a mode again.
  const bool octal_ok = app::parse_octal_mode(d.octal_text).has_value();
  // Only a remote change walks into a folder; the local one would change the folder alone.
  const bool offer_recursive = f.kind == EntryKind::Directory && is_remote(d);
  if (offer_recursive) {
    ImGui::SameLine();
    if (const auto recursive = check_box("Recursive", d.recursive)) app.set_recursive_chmod(*recursive);
  }
  ImGui::SameLine();
  if (button("Apply Permissions", {.fill = p.accent}, nullptr, octal_ok)) app.apply_permissions();
  if (!octal_ok) {
    const char* const problem = "Not an octal mode: type digits 0 to 7, such as 0755.";
    coloured(p.danger, problem, theme::TextStyle::Small);
    note_item(problem);
  }
}

void integrity(app::OrvexaApp& app, const app::modal::Properties& d, const theme::ThemePalette& p) {
  space(10);
  ImGui::Separator();
  coloured(p.text, "Integrity (SHA-256)", theme::TextStyle::Strong);
  ImGui::SameLine();
  if (d.hashing) {
    spinner(p.accent);
    ImGui::SameLine();
    coloured(p.text_secondary, "Hashing...", theme::TextStyle::Small);
  } else if (small_text_button("Compute SHA-256")) {
    app.compute_checksum();
  }
  if (d.checksum) {
    space(4);
    Frame frame({.fill = p.surface, .stroke = p.border, .rounding = 6, .margin_x = {8, 8},
                          .margin_y = {8, 8}, .width = ImGui::GetContentRegionAvail().x});
    const float copy_w = text_size("Copy", {.style = theme::TextStyle::Small}).x +
                         2 * ImGui::GetStyle().FramePadding.x + ImGui::GetStyle().ItemSpacing.x;
    ImFont* small = theme::font(theme::TextStyle::Small);
    if (small) ImGui::PushFont(small);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(p.accent_text));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(1.0f, frame.inner_width() - copy_w));
    ImGui::TextUnformatted(d.checksum->first.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (small) ImGui::PopFont();
    ImGui::SameLine();
    if (small_text_button("Copy##sha")) {
      ImGui::SetClipboardText(d.checksum->first.c_str());
      app.push_toast("Copied SHA-256 hash", app::ToastKind::Info);
    }
    coloured(p.muted, "Verified " + protocol::format_size(d.checksum->second) + " hashed", theme::TextStyle::Small);
  }
  if (d.checksum_error) coloured(p.danger, "Hash error: " + *d.checksum_error, theme::TextStyle::Small);
}

}  // namespace

void render_properties_dialog(app::OrvexaApp& app, const ViewContext&, const app::modal::Properties& d) {
  const auto p = theme::palette(app.state().view.theme);
  const float s = theme::ui_scale();
  ImGui::Dummy({470 * s, 0});  // the content's least width
  if (d.loading) {
    space(16);
    spinner(p.accent);
    ImGui::SameLine();
    coloured(p.text_secondary, "Calculating size & properties for " + path_text(d.path) + "...");
    space(16);
  } else if (d.error) {
    coloured(p.danger, "Error: " + *d.error);
    space(8);
  } else if (d.properties) {
    // As tall as its content was in the last frame, up to what the screen leaves beside the
    // title, the footer and the margins; only then does it scroll.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rest = 2 * ImGui::GetFrameHeight() + (10 + 16) * s + 2 * style.WindowPadding.y + 4 * style.ItemSpacing.y;
    const float room = std::max(120 * s, ImGui::GetIO().DisplaySize.y - rest);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID content_height = ImGui::GetID("props_content_height");
    ImGui::BeginChild("props_scroll", {0, std::min(storage->GetFloat(content_height, room), room)}, false);
    overview(app, d, p);
    if (d.properties->kind != EntryKind::Symlink) {
      permissions(app, d, p);
      if (d.properties->kind == EntryKind::File) integrity(app, d, p);
    }
    storage->SetFloat(content_height, ImGui::GetCursorPosY());
    ImGui::EndChild();
  }
  space(10);
  ImGui::Separator();
  const bool refresh = button("⟳ Refresh");
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x -
                                                       ImGui::CalcTextSize("Close").x -
                                                       2 * ImGui::GetStyle().FramePadding.x));
  const bool close = button("Close");
  if (refresh) app.refresh_properties();
  if (close) app.close_modal();
}

}  // namespace orvexa::ui
