// Cost of one frame of the window state, drawn headless (no GPU): the signed-out page and the
// signed-in window with listings of growing size, which every frame copies into its rows;
// and the font atlas: what it costs at start-up, and a rebuild between frames.

#include "app/app.hpp"
#include "theme/fonts.hpp"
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

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype";

// `n` distinct CJK ideographs, as a folder of Chinese or Japanese names brings them.
std::u32string ideographs(std::size_t n) {
  std::u32string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char32_t>(0x4E00 + i * 7));
  return out;
}

// Start-up cost of the fonts: reading the files and rasterising the program's own characters
// in every text style's face.
void BM_FontAtlasBuild(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0));
  for (auto _ : state) {
    theme::FontLibrary fonts(FONT_DIR, scale);
    ImFontAtlas atlas;
    fonts.install(atlas);
    atlas.Build();
    benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
  }
}
BENCHMARK(BM_FontAtlasBuild)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The rebuild between two frames once texts brought `cjk` distinct CJK characters: what it
// costs grows with everything the atlas holds, not with what was new.
void BM_FontAtlasRebuild(benchmark::State& state) {
  theme::FontLibrary fonts(FONT_DIR, 1.0f);
  ImFontAtlas atlas;
  fonts.install(atlas);
  fonts.want(ideographs(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    fonts.rebuild(atlas);
    benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
  }
  state.counters["texture_px"] = atlas.TexWidth * atlas.TexHeight;
}
BENCHMARK(BM_FontAtlasRebuild)->ArgName("cjk")->Arg(0)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
