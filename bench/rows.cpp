// The shown rows of a pane of 100,000 entries: filtering and sorting them (the goal is under
// 20 ms), and a frame's row preparation when nothing changed, which neither sorts nor copies.
//
//   bench_rows [--benchmark_repetitions=5]

#include "app/app.hpp"
#include "app/rows.hpp"
#include "app_state.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace orvexa;
using app::SortColumn;
using protocol::EntryKind;
using protocol::FileEntry;

constexpr int kEntries = 100'000;

// Names like a real folder: mixed case, shared prefixes, some non-ASCII, one folder in ten.
std::vector<FileEntry> listing() {
  static const char* words[] = {"Report", "notes", "IMG_", "backup", "Ärger", "data", "Σχέδιο", "build"};
  std::mt19937 rng(7);
  std::vector<FileEntry> out;
  out.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    FileEntry e;
    e.name = std::string(words[rng() % 8]) + std::to_string(rng() % 1'000'000) + (i % 3 ? ".txt" : ".JPG");
    e.path = remote_path::RemotePath("/srv/big/" + e.name);
    e.kind = i % 10 == 0 ? EntryKind::Directory : EntryKind::File;
    e.size = rng() % 10'000'000;
    e.permissions = 0644;
    e.modified_unix = i % 50 ? std::optional<std::int64_t>(1'700'000'000 + rng() % 10'000'000) : std::nullopt;
    e.mime_hint = i % 3 ? "text/plain" : "image/jpeg";
    out.push_back(std::move(e));
  }
  return out;
}

void BM_FilterAndSort(benchmark::State& state) {
  const app::EntryList entries = listing();
  const auto column = static_cast<SortColumn>(state.range(0));
  const char* filter = state.range(1) ? "re" : "";
  app::ShownRows rows;
  for (auto _ : state) {
    app::RowCache cache;  // a fresh cache: every iteration rebuilds
    cache.refresh(rows, entries, filter, column, false, false);
    benchmark::DoNotOptimize(&rows);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_FilterAndSort)
    ->ArgsProduct({{int(SortColumn::Name), int(SortColumn::Size), int(SortColumn::Modified), int(SortColumn::Type)}, {0, 1}})
    ->ArgNames({"column", "filter"})
    ->Unit(benchmark::kMillisecond);

// One frame's preparation of both panes' rows, 100,000 rows each, with no input changed.
void BM_FramePrepareUnchanged(benchmark::State& state) {
  app::OrvexaApp app(nullptr);
  state_of(app).remote.entries = listing();
  state_of(app).local.entries = listing();
  app.prepare_rows();
  for (auto _ : state) {
    app.prepare_rows();
    benchmark::DoNotOptimize(&app.state().remote.rows);
  }
}
BENCHMARK(BM_FramePrepareUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
