// The editor tab, the icon grid, the context menu, the properties dialog, the About box and a
// folder of names in many scripts in the real window, dark and light, each checked for what a user would miss first (a section
// scrolled out of sight, an item off the screen). With ORVEXA_SCREENSHOT_DIR set, each case
// also saves its frame there as a PNG.

#include "real_window.hpp"
#include "theme/theme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orvexa {
namespace {

using theme::ThemeMode;

// Draws one view per parameterised case and checks the item log for what must be there, enabled or
// on the screen. The base class builds the app in the case's theme; the test body then signs in
// and fills state common to all views, and a first switch turns that into the view wanted. After
// six frames a second switch checks the log of the last one. A new view needs a value in View, a
// branch in both switches and its cases in the list at the end.
constexpr const char* CPP_SOURCE = R"src(// Counts the words of each line.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string line;
  long total = 0;  // across all lines
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    total += 1 + std::count(line.begin(), line.end(), ' ');
  }
  std::cout << "words: " << total << "\n";
  return argc > 1 ? 2 : 0;
}
)src";

// The src delimiter is needed: the text contains )" in file(s)", which would end a raw string
// without one. The text starts right after the bracket so that #! is on its first line.
constexpr const char* PYTHON_SOURCE = R"src(#!/usr/bin/env python3
"""Rotate the logs of one folder."""
import os
import sys


def rotate(folder, keep=5):
    names = sorted(n for n in os.listdir(folder) if n.endswith(".log"))
    for old in names[:-keep]:
        os.remove(os.path.join(folder, old))  # oldest first
    return len(names) - keep if len(names) > keep else 0


if __name__ == "__main__":
    print(f"removed {rotate(sys.argv[1])} file(s)")
)src";

// The path is built from e.name because name has been moved from by then. It lies in /srv/data,
// the remote folder that signed_in() sets. Whatever is not a directory, a symlink too, gets 0644.
protocol::FileEntry listed(std::string name, protocol::EntryKind kind, std::uint64_t size) {
  protocol::FileEntry e;
  e.name = std::move(name);
  e.path = "/srv/data/" + e.name;
  e.kind = kind;
  e.size = size;
  e.permissions = kind == protocol::EntryKind::Directory ? 0755 : 0644;
  e.modified_unix = 1'700'000'000;
  return e;
}

// The order matters: the context menu case takes the entry at index 4, which is main.cpp in this
// list, and pairs it with a selection of the same path.
std::vector<protocol::FileEntry> folder_rows() {
  using protocol::EntryKind;
  return {listed("backups", EntryKind::Directory, 4096),      listed("logs", EntryKind::Directory, 4096),
          listed("www", EntryKind::Directory, 4096),          listed("a-rather-long-file-name.txt", EntryKind::File, 12'345),
          listed("main.cpp", EntryKind::File, 2'048),         listed("rotate.py", EntryKind::File, 610),
          listed("site.tar.gz", EntryKind::File, 48'000'000), listed("notes.md", EntryKind::File, 900),
          listed("config.toml", EntryKind::File, 320),        listed("current", EntryKind::Symlink, 7)};
}

// Names in scripts the program's own texts do not use, which the fonts take in as they arrive.
std::vector<protocol::FileEntry> script_rows() {
  using protocol::EntryKind;
  // The characters looked up at the end of the test, such as 日 and λ, come from these names, so
  // the two lists change together.
  return {listed("日本語のフォルダ", EntryKind::Directory, 4096), listed("中文文件.txt", EntryKind::File, 1'024),
          listed("한국어 문서.md", EntryKind::File, 2'048),     listed("Документы", EntryKind::Directory, 4096),
          listed("Ελληνικά.pdf", EntryKind::File, 90'000),      listed("café-déjà-vu.txt", EntryKind::File, 77),
          listed("Ångström Øre.csv", EntryKind::File, 512),     listed("🦊 fox 🎉.png", EntryKind::File, 30'000),
          listed("\xF3\xB0\x80\x80 private.bin", EntryKind::File, 1)};
}

app::EditorTab tab(std::string name, syntax::Language language, std::string text) {
  app::EditorTab t;
  t.path = "/srv/data/" + name;
  t.name = std::move(name);
  // The baseline takes the text and t.text copies it, so the two start out equal. The size is read
  // from t.text because the parameter has been moved from.
  t.text = t.baseline = std::move(text);
  t.size = t.text.size();
  t.language = language;
  return t;
}

// The dialog on a server item whose facts arrived, with `octal` in its field.
app::modal::Properties loaded_properties(const protocol::FileProperties& facts, std::string octal) {
  app::modal::Properties d;
  d.properties = facts;
  d.path = app::PanePath{facts.path};
  d.loading = false;
  // Keeps the permission bits and drops the file type: 0100644 becomes 0644 and 040755 becomes
  // 0755. The octal text is passed separately, so it can disagree with the mode.
  d.mode = facts.permissions & 07777;
  d.octal_text = std::move(octal);
  return d;
}

enum class View { CppEditor, PythonEditor, IconGrid, ContextMenu, Properties, FolderProperties, About, ScriptNames,
                  ScriptNamesGrid };

// The name serves twice: with .png added as the screenshot's file name, and without its dashes as
// the end of the test's name, so it must differ between cases.
struct Case {
  View view;
  ThemeMode theme;
  const char* name;
};

class Views : public FakeBackendWindow<::testing::TestWithParam<Case>> {
 protected:
  // SetUp asks for this before the app is built; gtest has set the parameter by then.
  theme::ThemeMode theme_mode() const override { return GetParam().theme; }
};

TEST_P(Views, IsDrawnWholeOnTheScreen) {
  const Case c = GetParam();
  auto& state = signed_in();
  state_of(state).remote.entries = folder_rows();
  state_of(state).bookmarks = {{"data", "/srv/data", true}, {"/", "/", false}};
  state_of(state).session.disk_space = protocol::DiskSpaceInfo{1'000'000'000, 400'000'000, 300'000'000};
  // Both tabs are open at first for every view; the branches that show something else clear them.
  state_of(state).editors.tabs = {tab("main.cpp", syntax::Language::CFamily, CPP_SOURCE),
                       tab("rotate.py", syntax::Language::Python, PYTHON_SOURCE)};
  switch (c.view) {
    case View::CppEditor:
      state_of(state).editors.active = state_of(state).editors.tabs[0].path;
      // Changes the text but not the baseline, which makes this tab a modified one; the Python tab
      // stays as it was.
      state_of(state).editors.tabs[0].text.insert(0, "// edited\n");
      break;
    case View::PythonEditor: state_of(state).editors.active = state_of(state).editors.tabs[1].path; break;
    case View::IconGrid:
      state_of(state).editors.tabs.clear();
      state_of(state).view.grid_view = true;
      state_of(state).remote.selection = {"/srv/data/logs"};
      break;
    case View::ContextMenu:
      state_of(state).editors.tabs.clear();
      state_of(state).remote.selection = {"/srv/data/main.cpp"};
      state_of(state).clipboard = app::Clipboard{{{app::PanePath(app::RemotePath("/srv/data/notes.md")), false}},
                                       app::PaneSide::Remote, false};
      // The menu opens at a fixed point, 300 down in a window opened 800 high, so the check below
      // tells whether it still fits from there.
      state_of(state).overlays.context_menu = app::ContextMenu{state_of(state).remote.entries[4], {700, 300}, app::PaneSide::Remote};
      break;
    case View::Properties: {
      state_of(state).editors.tabs.clear();
      protocol::FileProperties f;
      f.name = "main.cpp";
      f.path = "/srv/data/main.cpp";
      f.kind = protocol::EntryKind::File;
      f.mime_type = "text/x-c++src";
      f.size_bytes = f.disk_usage_bytes = 2'048;
      f.permissions = 0100644;
      f.owner_uid = 1000;
      f.owner_name = "alice";
      f.group_gid = 1000;
      f.group_name = "alice";
      f.modified_unix = f.accessed_unix = 1'700'000'000;
      f.inode = 393'222;
      f.hard_links = 1;
      f.disk_space = protocol::DiskSpaceInfo{1'000'000'000, 400'000'000, 300'000'000};
      auto d = loaded_properties(f, "0644");
      d.checksum = std::pair{std::string("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"),
                             std::uint64_t{2'048}};
      state_of(state).overlays.modal = std::move(d);
      break;
    }
    case View::FolderProperties: {
      // A server folder, with octal text that is no mode typed into the field.
      state_of(state).editors.tabs.clear();
      protocol::FileProperties f;
      f.name = "logs";
      f.path = "/srv/data/logs";
      f.kind = protocol::EntryKind::Directory;
      f.mime_type = "inode/directory";
      f.size_bytes = 73'400'320;
      f.disk_usage_bytes = 75'000'000;
      f.file_count = 1'204;
      f.dir_count = 12;
      f.partial_scan = true;
      f.permissions = 040755;
      f.modified_unix = f.accessed_unix = 1'700'000'000;
      // Only the text is bad: the mode taken from the facts is still 0755. The letter in 0o755 is
      // no octal digit, so the checks below want Apply Permissions disabled and the hint shown.
      state_of(state).overlays.modal = loaded_properties(f, "0o755");
      break;
    }
    case View::About:
      state_of(state).editors.tabs.clear();
      state_of(state).overlays.modal = app::modal::About{};
      break;
    case View::ScriptNames:
    case View::ScriptNamesGrid:
      state_of(state).editors.tabs.clear();
      state_of(state).remote.entries = script_rows();
      // As a listing's arrival does.
      state_of(state).seen_characters.add(state_of(state).remote.entries.entries());
      state_of(state).view.grid_view = c.view == View::ScriptNamesGrid;
      break;
  }
  window->show();
  // One frame is not enough: a dialog reaches the size of its content a frame late, and new glyphs
  // come in between frames. The log describes the sixth frame, which is not presented and can
  // still be saved.
  frames(6);

  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // Edges count as inside: on a screen 1260 wide, a right edge at 1260 passes and one at 1261 does
  // not.
  const auto on_screen = [&](ImVec2 min, ImVec2 max) {
    return min.x >= 0 && min.y >= 0 && max.x <= screen.x && max.y <= screen.y;
  };
  switch (c.view) {
    case View::CppEditor:
    case View::PythonEditor: {
      const auto* save = log.find("💾 Save (Ctrl+S)");
      ASSERT_NE(save, nullptr);
      EXPECT_TRUE(save->enabled);
      // One comparison serves both editors: the marker must be there for the edited C++ tab and
      // missing for the Python tab.
      EXPECT_EQ(log.find("• Modified") != nullptr, c.view == View::CppEditor);
      break;
    }
    case View::IconGrid: {
      const auto names = log.starting_with("📁");
      EXPECT_FALSE(names.empty());
      break;
    }
    case View::ContextMenu: {
      const auto* last = log.find("✕  Delete Permanently");
      ASSERT_NE(last, nullptr);
      EXPECT_TRUE(on_screen(ImVec2(last->rect.min.x, last->rect.min.y), ImVec2(last->rect.max.x, last->rect.max.y)));
      break;
    }
    case View::Properties: {
      // The checksum's Copy sits above the footer, not scrolled away under it.
      const auto* copy = log.find("Copy");
      const auto* refresh = log.find("⟳ Refresh");
      ASSERT_NE(copy, nullptr);
      ASSERT_NE(refresh, nullptr);
      // The comparison is strict, so a Copy button that only touches the top of Refresh already
      // fails.
      EXPECT_LT(copy->rect.max.y, refresh->rect.min.y);
      EXPECT_TRUE(on_screen(ImVec2(refresh->rect.min.x, refresh->rect.min.y), ImVec2(refresh->rect.max.x, refresh->rect.max.y)));
      break;
    }
    case View::FolderProperties: {
      const auto* recursive = log.find("Recursive");
      const auto* apply = log.find("Apply Permissions");
      ASSERT_NE(recursive, nullptr);
      ASSERT_NE(apply, nullptr);
      EXPECT_FALSE(apply->enabled);
      EXPECT_NE(log.find("Not an octal mode: type digits 0 to 7, such as 0755."), nullptr);
      const auto* close = log.find("Close");
      ASSERT_NE(close, nullptr);
      // Close serves as the measure of the dialog's right side: a row too wide would carry Apply
      // Permissions past it.
      EXPECT_LE(apply->rect.max.x, close->rect.max.x) << "the octal row fits the dialog";
      break;
    }
    case View::About: {
      const auto* close = log.find("Close");
      ASSERT_NE(close, nullptr);
      EXPECT_TRUE(on_screen(ImVec2(close->rect.min.x, close->rect.min.y), ImVec2(close->rect.max.x, close->rect.max.y)));
      break;
    }
    case View::ScriptNames:
    case View::ScriptNamesGrid: {
      // The frames in between took the names' characters into the atlas and its texture.
      for (char32_t c : {U'日', U'中', U'한', U'Д', U'λ', U'🦊'}) {
        // FindGlyphNoFallback gives null for a character the font does not hold. FindGlyph would
        // return the fallback glyph, and a name drawn as replacement marks would pass.
        EXPECT_NE(theme::font(theme::TextStyle::Body)->FindGlyphNoFallback(c), nullptr)
            << std::hex << static_cast<std::uint32_t>(c);
      }
      break;
    }
  }

  // A failed ASSERT above returns before this and leaves no PNG, while a failed EXPECT still saves
  // one. The folder must already exist, as save_png opens the file without creating its folder.
  if (const char* dir = std::getenv("ORVEXA_SCREENSHOT_DIR")) {
    save_png(*window, std::filesystem::path(dir) / (std::string(c.name) + ".png"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, Views,
    ::testing::Values(Case{View::CppEditor, ThemeMode::Dark, "editor-cpp-dark"},
                      Case{View::CppEditor, ThemeMode::Light, "editor-cpp-light"},
                      Case{View::PythonEditor, ThemeMode::Dark, "editor-python-dark"},
                      Case{View::PythonEditor, ThemeMode::Light, "editor-python-light"},
                      Case{View::IconGrid, ThemeMode::Dark, "icon-grid-dark"},
                      Case{View::IconGrid, ThemeMode::Light, "icon-grid-light"},
                      Case{View::ContextMenu, ThemeMode::Dark, "context-menu-dark"},
                      Case{View::ContextMenu, ThemeMode::Light, "context-menu-light"},
                      Case{View::Properties, ThemeMode::Dark, "properties-dark"},
                      Case{View::Properties, ThemeMode::Light, "properties-light"},
                      Case{View::FolderProperties, ThemeMode::Dark, "properties-folder-dark"},
                      Case{View::FolderProperties, ThemeMode::Light, "properties-folder-light"},
                      Case{View::About, ThemeMode::Dark, "about-dark"},
                      Case{View::About, ThemeMode::Light, "about-light"},
                      Case{View::ScriptNames, ThemeMode::Dark, "script-names-dark"},
                      Case{View::ScriptNames, ThemeMode::Light, "script-names-light"},
                      Case{View::ScriptNamesGrid, ThemeMode::Dark, "script-names-grid-dark"},
                      Case{View::ScriptNamesGrid, ThemeMode::Light, "script-names-grid-light"}),
    [](const auto& info) {
      std::string name = info.param.name;
      // gtest accepts only letters, digits and underscores in a parameter name, so editor-cpp-dark
      // becomes editorcppdark; the PNG keeps the dashes.
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace orvexa
