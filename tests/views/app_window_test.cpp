#include "app/app.hpp"
#include "text/path_text.hpp"
#include "app/drag.hpp"
#include "net/remote_backend.hpp"
#include "platform/platform.hpp"
#include "ui/app_window.hpp"

#include "fake_backend.hpp"
#include "fake_ui.hpp"
#include "scratch_dir.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <imgui_internal.h>

#include <fstream>
#include <map>

// The toolkit's vector has no comparison of its own; found by argument lookup.
static bool operator==(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }
static void PrintTo(ImVec2 v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }

namespace orvexa::app {
namespace {

using namespace std::chrono_literals;
using orvexa::testing::FakeUi;
namespace fs = std::filesystem;

// A home folder of the test's own, so construction lists something known.
class Home {
 public:
  Home() {
    fs::create_directories(dir_ / "Folder");
    std::ofstream(dir_ / "note.txt") << "hi";
    std::ofstream(dir_ / ".hidden") << "x";
  }
  const fs::path& dir() const { return dir_.path(); }
  // Points the home folder elsewhere until the end of the test.
  void move_to(const fs::path& other) { moved_.emplace(platform::UserFolderPaths{.home = other}); }

 private:
  test_support::ScratchDir dir_;
  std::optional<platform::UserFoldersOverride> moved_{platform::UserFolderPaths{.home = dir_.path()}};
};

LaunchConfig launch(std::string protocol = "quic://") {
  return {std::move(protocol), "10.1.2.3:4433", "sni.example", "ana", fs::path("/opt/certs")};
}

// The controller with the real backend, inside the window layer's object.
std::unique_ptr<ui::AppWindow> build_window(FakeUi& ui, LaunchConfig cfg = launch()) {
  auto app = OrvexaApp::create(std::move(cfg));
  EXPECT_TRUE(app.ok()) << fmt::format("{:#}", app.error());
  return app.ok() ? ui::AppWindow::create(ui, std::move(*app)) : nullptr;
}

// Applies the real backend's events until the local pane's first listing has arrived.
void settle_local_listing(OrvexaApp& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    app.process_backend_events();
    if (!app.state().local.list_loading) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
  ADD_FAILURE() << "the local listing never arrived";
}

TEST(Construction, StartsSignedOutWithTheLaunchValuesAndTheDefaults) {
  Home home;
  FakeUi ui;
  const auto before = Clock::now();
  auto window = build_window(ui);
  ASSERT_TRUE(window);
  OrvexaApp* app = &window->app();

  EXPECT_EQ(state_of(*app).form.protocol, "quic://");
  EXPECT_EQ(state_of(*app).form.server_input, "10.1.2.3:4433");
  EXPECT_EQ(state_of(*app).form.tls_server_name, "sni.example");
  EXPECT_EQ(state_of(*app).form.certs_dir, "/opt/certs");
  EXPECT_EQ(state_of(*app).form.username, "ana");
  EXPECT_EQ(state_of(*app).form.password, "");
  EXPECT_FALSE(state_of(*app).form.show_password);
  EXPECT_TRUE(state_of(*app).form.remember_profile);
  EXPECT_FALSE(state_of(*app).form.cert_options_open);
  EXPECT_FALSE(state_of(*app).sign_in.login_error);
  EXPECT_FALSE(state_of(*app).sign_in.attempts_remaining);
  EXPECT_FALSE(state_of(*app).sign_in.lockout_until);
  EXPECT_FALSE(state_of(*app).sign_in.connecting);
  EXPECT_FALSE(state_of(*app).sign_in.logged_in);

  for (const RemotePath* p : {&state_of(*app).session.remote_home, &state_of(*app).session.remote_root, &state_of(*app).remote.dir}) EXPECT_EQ(*p, RemotePath("/"));
  EXPECT_EQ(state_of(*app).remote.path_text, "/");
  EXPECT_TRUE(state_of(*app).remote.entries.empty());
  EXPECT_TRUE(state_of(*app).watch.live_refresh);
  EXPECT_FALSE(state_of(*app).watch.refresh_pending);
  EXPECT_GE(state_of(*app).watch.last_refresh, before);
  EXPECT_LE(state_of(*app).watch.last_refresh, Clock::now());

  // Settings fall back to their defaults; the theme is in the toolkit already.
  EXPECT_EQ(state_of(*app).view.theme, theme::ThemeMode::Dark);
  EXPECT_TRUE(state_of(*app).view.split_local_pane);
  EXPECT_EQ(state_of(*app).view.active_pane, PaneSide::Remote);
  EXPECT_FALSE(state_of(*app).view.grid_view);
  EXPECT_FALSE(state_of(*app).view.show_hidden);
  EXPECT_EQ(state_of(*app).view.sort_column, SortColumn::Name);
  EXPECT_TRUE(state_of(*app).view.sort_ascending);
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, 10.0f);

  EXPECT_EQ(state_of(*app).transfers.next_id, 1u);
  EXPECT_TRUE(state_of(*app).transfers.items.empty());
  EXPECT_FALSE(state_of(*app).transfers.drawer_open);
  EXPECT_FALSE(state_of(*app).clipboard);
  EXPECT_FALSE(state_of(*app).overlays.drag);
  EXPECT_FALSE(state_of(*app).overlays.modal);
  EXPECT_FALSE(state_of(*app).overlays.context_menu);
  EXPECT_TRUE(state_of(*app).overlays.toasts.empty());
  EXPECT_TRUE(state_of(*app).editors.tabs.empty());
  EXPECT_FALSE(state_of(*app).editors.active);
  EXPECT_TRUE(state_of(*app).bookmarks.empty());
  EXPECT_TRUE(state_of(*app).sign_in.saved_profiles.empty());

  // The local pane opens on the home folder, hidden items left out, once the backend has
  // listed it.
  settle_local_listing(*app);
  EXPECT_EQ(state_of(*app).local.dir, fs::canonical(home.dir()));
  EXPECT_EQ(state_of(*app).local.path_text, fs::canonical(home.dir()).string());
  std::vector<std::string> names;
  for (const auto& e : state_of(*app).local.entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Folder", "note.txt"}));
}

TEST(Construction, BlankProtocolBecomesQuicOtherwiseItStaysAsTyped) {
  Home home;
  const std::pair<std::string, std::string> cases[] = {
      {"", "quic://"}, {"   ", "quic://"}, {" \t ", "quic://"}, {" orvexad:// ", " orvexad:// "}, {"https://", "https://"}};
  for (const auto& [typed, want] : cases) {
    auto app = OrvexaApp::create(launch(typed));
    ASSERT_TRUE(app.ok());
    EXPECT_EQ((*app)->state().form.protocol, want) << "'" << typed << "'";
  }
}

TEST(Construction, UnlistableHomeLeavesTheFolderWithNoRows) {
  Home home;
  const fs::path missing = home.dir() / "gone";
  home.move_to(missing);
  auto app = OrvexaApp::create(launch());
  ASSERT_TRUE(app.ok());
  settle_local_listing(**app);
  EXPECT_EQ((*app)->state().local.dir, missing);
  EXPECT_TRUE((*app)->state().local.entries.empty());
  EXPECT_TRUE((*app)->state().overlays.toasts.empty());
}

TEST(Construction, FailingBackendFailsTheWholeStart) {
  auto app = OrvexaApp::create(launch(), [] {
    return Result<std::unique_ptr<net::Backend>>(Error("no threads").context("failed to start the task runtime"));
  });
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(fmt::format("{:#}", app.error()), "failed to start the task runtime: no threads");
}

TEST(Construction, BackendEventsWakeTheWindow) {
  Home home;
  FakeUi ui;
  net::RemoteBackend* backend = nullptr;
  auto app = OrvexaApp::create(launch(), [&backend] {
    auto made = net::RemoteBackend::create();
    backend = made->get();
    return Result<std::unique_ptr<net::Backend>>(std::unique_ptr<net::Backend>(std::move(*made)));
  });
  ASSERT_TRUE(app.ok());
  auto window = ui::AppWindow::create(ui, std::move(*app));
  settle_local_listing(window->app());
  const int before = ui.repaints->count;
  backend->emit(net::BackendEvent(net::BackendEvent::Disconnected{"Signed out"}));
  EXPECT_EQ(ui.repaints->count, before + 1);
  // The frame takes the queue empty.
  ui.frame(*window);
  EXPECT_TRUE(backend->drain_events().empty());
}

TEST(Toasts, KeepTheNewestSix) {
  Home home;
  auto created = OrvexaApp::create(launch());
  ASSERT_TRUE(created.ok());
  auto& app = *created;
  for (int i = 1; i <= 7; ++i) app->push_toast("t" + std::to_string(i), i == 3 ? ToastKind::Error : ToastKind::Info);
  ASSERT_EQ(state_of(*app).overlays.toasts.size(), MAX_TOASTS);
  EXPECT_EQ(state_of(*app).overlays.toasts.front().message, "t2");
  EXPECT_EQ(state_of(*app).overlays.toasts[1].kind, ToastKind::Error);
  EXPECT_EQ(state_of(*app).overlays.toasts.back().message, "t7");
}

TEST(Frame, AsksForTimedRepaintsOnlyWhileSomethingChangesWithoutInput) {
  Home home;
  using Delays = std::vector<std::chrono::milliseconds>;
  struct Case {
    const char* name;
    std::function<void(OrvexaApp&)> setup;
    Delays want;
  } cases[] = {
      {"idle, signed out", [](OrvexaApp&) {}, {}},
      {"sign-in in flight", [](OrvexaApp& a) { state_of(a).sign_in.connecting = true; }, {250ms}},
      {"lockout running", [](OrvexaApp& a) { state_of(a).sign_in.lockout_until = Clock::now() + 1h; }, {250ms}},
      {"lockout over", [](OrvexaApp& a) { state_of(a).sign_in.lockout_until = Clock::now() - 1s; }, {}},
      {"toast, signed out", [](OrvexaApp& a) { a.push_toast("hi", ToastKind::Info); }, {200ms}},
      {"toast while connecting",
       [](OrvexaApp& a) {
         state_of(a).sign_in.connecting = true;
         a.push_toast("hi", ToastKind::Info);
       },
       {250ms, 200ms}},
      {"expired toast", [](OrvexaApp& a) { state_of(a).overlays.toasts.push_back({"old", Clock::now() - 5s, ToastKind::Info}); }, {}},
      {"idle, signed in", [](OrvexaApp& a) { state_of(a).sign_in.logged_in = true; }, {}},
      {"signed in, connecting flag ignored",
       [](OrvexaApp& a) {
         state_of(a).sign_in.logged_in = true;
         state_of(a).sign_in.connecting = true;
       },
       {}},
      {"signed in, refresh pending",
       [](OrvexaApp& a) {
         state_of(a).sign_in.logged_in = true;
         state_of(a).watch.refresh_pending = true;
       },
       {200ms}},
      {"signed in, toast",
       [](OrvexaApp& a) {
         state_of(a).sign_in.logged_in = true;
         a.push_toast("hi", ToastKind::Error);
       },
       {200ms}},
  };
  for (const auto& c : cases) {
    FakeUi ui;
    auto window = build_window(ui);
    ASSERT_TRUE(window);
    c.setup(window->app());
    EXPECT_EQ(ui.frame(*window), c.want) << c.name;
  }
}

TEST(Frame, ExpiredLockoutAndToastsGoInTheSameFrame) {
  Home home;
  FakeUi ui;
  auto window = build_window(ui);
  ASSERT_TRUE(window);
  OrvexaApp* app = &window->app();
  state_of(*app).sign_in.lockout_until = Clock::now() - 1ms;
  state_of(*app).overlays.toasts.push_back({"old", Clock::now() - 6s, ToastKind::Info});
  state_of(*app).overlays.toasts.push_back({"new", Clock::now(), ToastKind::Info});
  ui.frame(*window);
  EXPECT_FALSE(state_of(*app).sign_in.lockout_until);
  ASSERT_EQ(state_of(*app).overlays.toasts.size(), 1u);
  EXPECT_EQ(state_of(*app).overlays.toasts[0].message, "new");
}

TEST(Frame, SignedInFrameClearsLastFramesDropTargetAndCards) {
  Home home;
  FakeUi ui;
  auto window = build_window(ui);
  ASSERT_TRUE(window);
  OrvexaApp* app = &window->app();
  state_of(*app).sign_in.logged_in = true;
  state_of(*app).view.split_local_pane = false;
  state_of(*app).overlays.drop_target = DropTarget{RemotePath("/srv")};
  const Rect stale{{0, 0}, {10, 10}};
  state_of(*app).local.card_rect = stale;
  state_of(*app).remote.card_rect = stale;
  ui.frame(*window);
  EXPECT_FALSE(state_of(*app).overlays.drop_target);
  // The hidden local card has no rectangle; the remote card stored this frame's.
  EXPECT_FALSE(state_of(*app).local.card_rect);
  ASSERT_TRUE(state_of(*app).remote.card_rect);
  EXPECT_NE(state_of(*app).remote.card_rect, stale);
}

// The controller with a recording backend, signed in at /srv, inside the window layer.
struct FakeWindow {
  explicit FakeWindow(FakeUi& ui) {
    auto app = std::make_unique<OrvexaApp>(std::make_unique<orvexa::testing::FakeBackend>(log));
    state_of(*app).sign_in.logged_in = true;
    state_of(*app).remote.dir = RemotePath("/srv");
    window = ui::AppWindow::create(ui, std::move(app));
  }
  std::shared_ptr<orvexa::testing::FakeBackendLog> log = std::make_shared<orvexa::testing::FakeBackendLog>();
  std::unique_ptr<ui::AppWindow> window;
};

TEST(Frame, TheToolkitsKeysAndButtonsReachTheController) {
  namespace call = orvexa::testing::call;
  FakeUi ui;
  FakeWindow w(ui);
  EXPECT_EQ(w.log->repaint_hooks, 1);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[key::F5] = true;
  ui.frame(*w.window);
  EXPECT_EQ(w.log->take(), (orvexa::testing::BackendCalls{call::ListDir{RemotePath("/srv"), false, std::nullopt},
                                                          call::ListLocalDir{fs::path(), false}}));
  ui.frame(*w.window);  // held, not pressed again before the key repeats
  EXPECT_TRUE(w.log->take().empty());
  io.KeysDown[key::F5] = false;

  // A drag ends in the frame a button goes up.
  state_of(w.window->app()).overlays.drag = DragPayload{{{RemotePath("/srv/a"), false}}, PaneSide::Remote};
  io.MousePos = {600, 400};
  io.MouseDown[0] = true;
  ui.frame(*w.window);
  EXPECT_TRUE(state_of(w.window->app()).overlays.drag);
  io.MouseDown[0] = false;
  ui.frame(*w.window);
  EXPECT_FALSE(state_of(w.window->app()).overlays.drag);
}

// Where each panel of a frame ended up, once the toolkit has settled its sizes.
struct Panels {
  std::map<std::string, ImRect> rects;
  ImRect at(const std::string& id) const { return rects.at(id); }
};

Panels settle(FakeUi& ui, ui::AppWindow& window, std::initializer_list<const char*> ids) {
  for (int i = 0; i < 3; ++i) ui.frame(window);
  Panels p;
  for (const char* id : ids) {
    ImGuiWindow* w = ImGui::FindWindowByName(id);
    EXPECT_NE(w, nullptr) << id;
    if (w) p.rects[id] = w->Rect();
  }
  return p;
}

TEST(Frame, SignedInPanelsTileTheWindow) {
  Home home;
  FakeUi ui;
  auto window = build_window(ui);
  ASSERT_TRUE(window);
  state_of(window->app()).sign_in.logged_in = true;
  auto p = settle(ui, *window, {"top_panel", "bottom_panel", "side_panel", "central_panel"});
  const ImRect top = p.at("top_panel"), bottom = p.at("bottom_panel"), side = p.at("side_panel"),
               central = p.at("central_panel");
  // Top and bottom span the width; the sidebar and the central area share what is between.
  EXPECT_EQ(top.Min, ImVec2(0, 0));
  EXPECT_EQ(top.Max, ImVec2(1260, 48));
  EXPECT_EQ(bottom.Min.x, 0);
  EXPECT_EQ(bottom.Max, ImVec2(1260, 800));
  EXPECT_GE(bottom.GetHeight(), 20);
  EXPECT_EQ(side.Min, ImVec2(0, 48));
  EXPECT_EQ(side.GetWidth(), 228);
  EXPECT_EQ(side.Max.y, bottom.Min.y);
  EXPECT_EQ(central.Min, ImVec2(228, 48));
  EXPECT_EQ(central.Max, ImVec2(1260, bottom.Min.y));
}

TEST(Frame, SignedOutPanelsTileTheWindow) {
  Home home;
  FakeUi ui;
  auto window = build_window(ui);
  ASSERT_TRUE(window);
  auto p = settle(ui, *window, {"signin_top", "signin_bottom", "signin_central"});
  const ImRect top = p.at("signin_top"), bottom = p.at("signin_bottom"), central = p.at("signin_central");
  EXPECT_EQ(top.Min, ImVec2(0, 0));
  EXPECT_EQ(top.Max.x, 1260);
  EXPECT_GE(top.GetHeight(), 20);
  EXPECT_EQ(bottom.Max, ImVec2(1260, 800));
  EXPECT_GE(bottom.GetHeight(), 20);
  EXPECT_EQ(central.Min, ImVec2(0, top.Max.y));
  EXPECT_EQ(central.Max, ImVec2(1260, bottom.Min.y));
}

TEST(Drag, DropTargetAndLabel) {
  const Rect local{{100, 100}, {300, 300}};
  const Rect remote{{400, 100}, {600, 300}};
  const fs::path local_dir = "/home/ana/Docs";
  const RemotePath remote_dir = "/srv/www";
  const DragPayload from_remote{{{RemotePath("/srv/a"), false}, {RemotePath("/srv/b"), true}}, PaneSide::Remote};
  const DragPayload from_local{{{fs::path("/home/ana/x"), false}}, PaneSide::Local};
  struct Case {
    const char* name;
    const DragPayload& drag;
    std::optional<DropTarget> from_views;
    std::optional<Vec2> pointer;
    std::optional<Rect> local_card, remote_card;
    std::optional<DropTarget> want;
    std::string label;
    bool crosses;
  } cases[] = {
      {"remote over local card", from_remote, {}, Vec2{150, 150}, local, remote,
       DropTarget{fs::path("/home/ana/Docs")}, "⬇ Download 2 item(s) → Docs", true},
      {"edges count as inside", from_remote, {}, Vec2{300, 300}, local, remote,
       DropTarget{fs::path("/home/ana/Docs")}, "⬇ Download 2 item(s) → Docs", true},
      {"local over remote card", from_local, {}, Vec2{450, 200}, local, remote, DropTarget{RemotePath("/srv/www")},
       "⬆ Upload 1 item(s) → www", true},
      {"own card has no target", from_remote, {}, Vec2{450, 200}, local, remote, std::nullopt,
       "Dragging 2 item(s)...", false},
      {"hidden local card", from_remote, {}, Vec2{150, 150}, std::nullopt, remote, std::nullopt,
       "Dragging 2 item(s)...", false},
      {"no pointer", from_local, {}, std::nullopt, local, remote, std::nullopt, "Dragging 1 item(s)...", false},
      {"folder row on the same side", from_remote, DropTarget{RemotePath("/srv/www/img")}, Vec2{450, 200}, local, remote,
       DropTarget{RemotePath("/srv/www/img")}, "Move 2 item(s) → img", false},
      {"server root shows a slash", from_local, DropTarget{RemotePath("/")}, Vec2{5, 5}, local, remote,
       DropTarget{RemotePath("/")}, "⬆ Upload 1 item(s) → /", true},
      {"a view's target wins over the card", from_remote, DropTarget{fs::path("/home/ana/Docs/sub")}, Vec2{450, 200},
       local, remote, DropTarget{fs::path("/home/ana/Docs/sub")}, "⬇ Download 2 item(s) → sub", true},
  };
  for (const auto& c : cases) {
    auto got = resolve_drop_target(c.drag, c.from_views, c.pointer, c.local_card, c.remote_card, local_dir, remote_dir);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(drag_label_text(c.drag, got), c.label) << c.name;
    EXPECT_EQ(drag_crosses_panes(c.drag, got), c.crosses) << c.name;
  }
}

}  // namespace
}  // namespace orvexa::app
