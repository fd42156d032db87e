// CPU cost of one whole frame of the signed-in window in a real window (GLFW and Mesa's GL;
// run under a virtual display such as xvfb-run): a listing of 100 or 100,000 entries,
// scrolled to its top, middle and end. The frame is drawn and rendered, not presented.

#include "app/app.hpp"
#include "app/identity.hpp"
#include "fake_backend.hpp"
#include "platform/window.hpp"
#include "ui/app_window.hpp"
#include "app_state.hpp"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace orvexa;

// One window for the whole run: an X server resets when its last client leaves.
struct Screen {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<ui::AppWindow> app;
};

Screen* screen() {
  static Screen* s = [] {
    if (!std::getenv("DISPLAY")) return static_cast<Screen*>(nullptr);
    auto w = platform::Window::open({.title = app::PRODUCT_NAME,
                                     .app_id = app::APPLICATION_ID,
                                     .width = 1260,
                                     .height = 800,
                                     .min_width = 800,
                                     .min_height = 560,
                                     .icon = std::nullopt,
                                     .font_dir = "/usr/share/fonts/truetype"});
    if (!w.ok()) return static_cast<Screen*>(nullptr);
    auto* made = new Screen{std::move(*w), nullptr};
    made->app = ui::AppWindow::create(*made->window, std::make_unique<app::OrvexaApp>(
                                                         std::make_unique<testing::FakeBackend>()));
    made->window->show();
    return made;
  }();
  return s;
}

std::vector<protocol::FileEntry> listing(std::size_t n) {
  std::vector<protocol::FileEntry> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& e = rows[i];
    const bool folder = i % 10 == 0;
    e.name = (folder ? "folder-" : "file-") + std::to_string(i) + (folder ? "" : ".txt");
    e.path = "/srv/data/" + e.name;
    e.kind = folder ? protocol::EntryKind::Directory : protocol::EntryKind::File;
    e.size = i * 37;
    e.permissions = folder ? 0755 : 0644;
    e.modified_unix = 1'700'000'000 + static_cast<std::int64_t>(i);
    e.mime_hint = folder ? "inode/directory" : "text/plain";
  }
  return rows;
}

// The remote pane's table, found by the name the toolkit gives its scrolling body.
ImGuiWindow* remote_table() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::strstr(w->Name, "remote_card") && std::strstr(w->Name, "details_table")) return w;
  }
  return nullptr;
}

void BM_SignedInWindowFrame(benchmark::State& state) {
  Screen* s = screen();
  if (!s) return state.SkipWithError("no display: run under xvfb-run");
  auto& a = s->app->app();
  state_of(a).sign_in.logged_in = true;
  state_of(a).session.signed_in_user = "alice";
  state_of(a).session.signed_in_host = "files.example";
  state_of(a).view.split_local_pane = state.range(2) != 0;
  state_of(a).remote.dir = "/srv/data";
  state_of(a).remote.entries = listing(static_cast<std::size_t>(state.range(0)));
  state_of(a).local.entries = listing(40);
  for (int i = 0; i < 3; ++i) s->window->draw(*s->app);

  const double where = static_cast<double>(state.range(1)) / 2.0;  // 0 top, 1 middle, 2 end
  ImGuiWindow* table = remote_table();
  if (!table) return state.SkipWithError("the remote table was not drawn");
  ImGui::SetScrollY(table, static_cast<float>(where) * table->ScrollMax.y);
  for (int i = 0; i < 3; ++i) s->window->draw(*s->app);

  for (auto _ : state) {
    s->window->draw(*s->app);
    glFinish();
  }
  state.counters["scroll"] = table->Scroll.y;
}
BENCHMARK(BM_SignedInWindowFrame)
    ->ArgNames({"entries", "at", "split"})
    ->ArgsProduct({{100, 100'000}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
