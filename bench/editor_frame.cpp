// Cost of one frame of an editor tab showing the middle of a source file, with the fonts of
// the window: a 4 KiB file beside one at the 4 MiB read limit. Only the visible lines are
// coloured, so the two should cost about the same; what grows with the file is the text
// field's own pass over the text.

#include "app/app.hpp"
#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "theme/theme.hpp"
#include "ui/view_context.hpp"
#include "ui/views/editor_tab.hpp"
#include "app_state.hpp"

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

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

class EditorFrame : public platform::FrameHandler {
 public:
  explicit EditorFrame(std::size_t bytes) : app(std::make_unique<testing::FakeBackend>()) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1260, 800};
    theme::apply_theme(*ImGui::GetCurrentContext(), state_of(app).view.theme);

    state_of(app).sign_in.logged_in = true;
    app::EditorTab tab;
    tab.path = app::RemotePath("/srv/src/pages.cpp");
    tab.name = "pages.cpp";
    tab.text = tab.baseline = source_of_size(bytes);
    tab.language = syntax::Language::CFamily;
    state_of(app).editors.tabs.push_back(std::move(tab));
    state_of(app).editors.active = state_of(app).editors.tabs.front().path;
  }

  void update(platform::UiContext& window) override {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::render_editor_tab(app, ui::ViewContext{window, brand, input});
    ImGui::End();
  }

  // The field's scroll area, moved to the middle of the text.
  void scroll_to_middle() {
    ui.frame(*this);
    ImGuiWindow* area = ImGui::FindWindowByName("central")->DC.ChildWindows.back();
    area->Scroll.y = area->ScrollMax.y / 2;
    ui.frame(*this);
  }

  // A click into the field makes it the one being edited, with the caret where it was clicked.
  void focus() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {600, 400};
    ui.frame(*this);
    io.MouseDown[0] = true;
    ui.frame(*this);
    io.MouseDown[0] = false;
    ui.frame(*this);
  }

  testing::FakeUi ui{std::filesystem::path("/usr/share/fonts/truetype")};
  app::OrvexaApp app;
  ui::BrandTextures brand;
  app::FrameInput input;
};

void BM_EditorFrame(benchmark::State& state) {
  EditorFrame f(static_cast<std::size_t>(state.range(0)));
  f.scroll_to_middle();
  if (state.range(1) != 0) f.focus();
  for (auto _ : state) f.ui.frame(f);
  state.SetLabel(state.range(1) != 0 ? "editing" : "shown");
}
BENCHMARK(BM_EditorFrame)
    ->ArgNames({"bytes", "editing"})
    ->Args({4 << 10, 0})
    ->Args({4 << 20, 0})
    ->Args({4 << 10, 1})
    ->Args({4 << 20, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
