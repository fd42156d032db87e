// Cost of one frame of the window showing an editor tab in the middle of a source file, with
// the fonts of the window: a 4 KiB file beside one at the 4 MiB read limit, shown, being
// edited, and with a character typed in each frame. Only the visible lines are drawn, so the
// two sizes should cost about the same.

#include "app/app.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "theme/theme.hpp"
#include "ui/app_window.hpp"
#include "app_state.hpp"

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace orvexa;

std::string source_of_size(std::size_t bytes) {
  static constexpr std::string_view LINES[] = {
      "// Splits the listing into pages the view can draw one at a time.\n",
      "template <typename Row> std::vector<Page> paginate(const std::vector<Row>& rows, int per_page) {\n",
      "  std::vector<Page> pages;\n",
      "  for (std::size_t i = 0; i < rows.size(); i += per_page) pages.push_back({i, 0x1f, \"page\"});\n",
      "  if (pages.empty()) return {};  // nothing to show\n",
      "  return pages;\n",
      "}\n",
      "\n",
  };
  std::string out;
  out.reserve(bytes + 128);
  for (std::size_t i = 0; out.size() < bytes; ++i) out += LINES[i % std::size(LINES)];
  out.resize(bytes);
  return out;
}

// The whole signed-in window with one editor tab shown, as a person sees it: the tab strip,
// toolbars, sidebar and drawer around the field.
class EditorWindow {
 public:
  explicit EditorWindow(std::size_t bytes) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1260, 800};

    auto controller = std::make_unique<app::OrvexaApp>(std::make_unique<testing::FakeBackend>());
    auto& s = state_of(*controller);
    s.sign_in.logged_in = true;
    s.session.signed_in_user = "bench";
    s.session.signed_in_host = "files.example";
    app::EditorTab tab;
    tab.path = app::RemotePath("/srv/src/pages.cpp");
    tab.name = "pages.cpp";
    tab.text = tab.baseline = source_of_size(bytes);
    tab.language = syntax::Language::CFamily;
    tab.text_changed();
    s.editors.tabs.push_back(std::move(tab));
    s.editors.active = s.editors.tabs.front().path;
    window = ui::AppWindow::create(ui, std::move(controller));
  }

  void frame() { ui.frame(*window); }
  std::size_t text_size() { return window->app().state().editors.tabs.front().text.size(); }

  // The field's scroll area, moved to the middle of the text.
  void scroll_to_middle() {
    frame();
    ImGuiWindow* area = code_area();
    area->Scroll.y = area->ScrollMax.y / 2;
    frame();
  }

  // A click into the field makes it the one being edited, with the caret where it was clicked.
  void focus() {
    ImGuiWindow* area = code_area();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {area->Pos.x + area->Size.x / 2, area->Pos.y + area->Size.y / 2};
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  testing::FakeUi ui{std::filesystem::path("/usr/share/fonts/truetype")};
  std::unique_ptr<ui::AppWindow> window;

 private:
  // The tallest scroll area of the central panel is the field's.
  static ImGuiWindow* code_area() {
    ImGuiWindow* best = nullptr;
    for (ImGuiWindow* child : ImGui::FindWindowByName("central_panel")->DC.ChildWindows) {
      if (best == nullptr || child->Size.y > best->Size.y) best = child;
    }
    return best;
  }
};

enum class Mode { Shown = 0, Editing = 1, Typing = 2 };

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::Shown: return "shown";
    case Mode::Editing: return "editing";
    case Mode::Typing: return "typing";
  }
  return "";
}

// Shown: the field drawn, not being edited. Editing: the field has the keyboard. Typing: it
// has the keyboard and one character is typed in each frame, in the middle of the text.
void BM_EditorFrame(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(1));
  const auto bytes = static_cast<std::size_t>(state.range(0));
  EditorWindow w(bytes);
  w.scroll_to_middle();
  if (mode != Mode::Shown) w.focus();
  ImGuiIO& io = ImGui::GetIO();
  for (auto _ : state) {
    if (mode == Mode::Typing) io.AddInputCharacter('x');
    w.frame();
  }
  if (mode == Mode::Typing && w.text_size() == bytes) {
    state.SkipWithError("the typed characters did not reach the tab");
  }
  state.SetLabel(mode_name(mode));
}
BENCHMARK(BM_EditorFrame)
    ->ArgNames({"bytes", "mode"})
    ->ArgsProduct({{4 << 10, 4 << 20}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace

BENCHMARK_MAIN();
