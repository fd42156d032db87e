// Cost of one frame of the window state, drawn headless (no GPU): the signed-out page and the
// signed-in window with listings of growing size, which every frame copies into its rows;
// and the start-up cost of the font atlas.

#include "app/app.hpp"
#include "theme/theme.hpp"
#include "ui/app_window.hpp"
#include "app_state.hpp"
#include "fake_ui.hpp"

#include <benchmark/benchmark.h>

#include <imgui.h>

namespace {

using namespace orvexa;

using HeadlessUi = testing::FakeUi;  // records repaint requests; negligible beside a frame

std::unique_ptr<ui::AppWindow> make_app(HeadlessUi& ui) {
  auto app = app::OrvexaApp::create({"quic://", "127.0.0.1:4433", "", "bench", std::nullopt});
  if (!app) return nullptr;
  return ui::AppWindow::create(ui, std::move(*app));
}

void BM_SignedOutFrame(benchmark::State& state) {
  HeadlessUi ui;
  auto app = make_app(ui);
  if (!app) return state.SkipWithError("no backend");
  for (auto _ : state) ui.frame(*app);
}
BENCHMARK(BM_SignedOutFrame);

void BM_SignedInFrame(benchmark::State& state) {
  HeadlessUi ui;
  auto window = make_app(ui);
  if (!window) return state.SkipWithError("no backend");
  auto* app = &window->app();
  state_of(*app).sign_in.logged_in = true;
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<protocol::FileEntry> entries;
  for (std::size_t i = 0; i < n; ++i) {
    protocol::FileEntry e;
    e.name = "file-" + std::to_string(i) + ".txt";
    e.path = "/srv/data/" + e.name;
    e.size = i * 17;
    entries.push_back(std::move(e));
  }
  state_of(*app).remote.entries = std::move(entries);
  state_of(*app).local.entries = state_of(*app).remote.entries;
  for (auto _ : state) ui.frame(*window);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * n));
}
BENCHMARK(BM_SignedInFrame)->Arg(0)->Arg(1000)->Arg(10000);

// Start-up cost of the text styles: rasterising the six fonts with their merged symbols.
void BM_FontAtlasBuild(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0));
  for (auto _ : state) {
    ImFontAtlas atlas;
    theme::load_fonts(atlas, scale, "/usr/share/fonts/truetype");
    atlas.Build();
    benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
  }
}
BENCHMARK(BM_FontAtlasBuild)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
