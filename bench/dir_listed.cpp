// Cost of applying one main-pane listing of 100,000 entries to the controller: a folder
// newly shown, and a re-list of the shown folder that returns the same rows.

#include "app/app.hpp"
#include "app_state.hpp"
#include "fake_backend.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orvexa;

// Builds synthetic rows, hands them to a signed-in controller on a fake backend as DirListed
// events, and times apply_backend_event alone. Both benchmarks navigate to the folder first and
// build each event while the timer is paused, so preparing the rows stays out of the figures. They
// differ in whether the shown folder changes before each event or stays the same.
std::vector<protocol::FileEntry> listing(std::size_t n) {
  std::vector<protocol::FileEntry> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i].name = "file-" + std::to_string(i) + ".txt";
    out[i].path = remote_path::RemotePath("/srv/data/" + out[i].name);
    // Row 0 and every tenth row after it are directories, so 100,000 rows hold 10,000 directories
    // and 90,000 files.
    out[i].kind = i % 10 == 0 ? protocol::EntryKind::Directory : protocol::EntryKind::File;
    out[i].size = i * 17;
    out[i].modified_unix = 1'700'000'000 + static_cast<std::int64_t>(i);
  }
  return out;
}

std::unique_ptr<app::OrvexaApp> signed_in() {
  auto app = std::make_unique<app::OrvexaApp>(std::make_unique<testing::FakeBackend>());
  state_of(*app).sign_in.logged_in = true;
  return app;
}

void BM_DirListedNewFolder(benchmark::State& state) {
  const auto entries = listing(static_cast<std::size_t>(state.range(0)));
  auto app = signed_in();
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Alternate between two folders so each listing shows a new one.
    const remote_path::RemotePath folder(++turn % 2 ? "/srv/data" : "/srv/other");
    app->navigate_to(folder, app::History::Keep);
    // entries is const and stays intact, so each pass can build a fresh event and give it away by
    // move.
    net::BackendEvent event(net::BackendEvent::DirListed{folder, entries, std::nullopt});
    state.ResumeTiming();
    app->apply_backend_event(std::move(event));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirListedNewFolder)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DirListedSameRows(benchmark::State& state) {
  const auto entries = listing(static_cast<std::size_t>(state.range(0)));
  auto app = signed_in();
  const remote_path::RemotePath folder("/srv/data");
  app->navigate_to(folder, app::History::Keep);
  // Applied once before the loop, so that the first timed pass already meets a folder that has
  // been listed with these rows.
  app->apply_backend_event(net::BackendEvent::DirListed{folder, entries, std::nullopt});
  for (auto _ : state) {
    state.PauseTiming();
    app->silent_refresh_remote();
    net::BackendEvent event(net::BackendEvent::DirListed{folder, entries, std::nullopt});
    state.ResumeTiming();
    app->apply_backend_event(std::move(event));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirListedSameRows)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
