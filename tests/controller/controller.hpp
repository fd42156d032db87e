#pragma once
// A controller under test: the state with a recording fake backend and a clock the test
// moves by hand.

#include "app/app.hpp"
#include "app_state.hpp"
#include "fake_backend.hpp"
#include "path_names.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace orvexa::testing {

class TestClock {
 public:
  app::Clock::time_point now() const { return *now_; }
  void advance(app::Clock::duration d) { *now_ += d; }
  app::OrvexaApp::ClockSource source() const {
    return [now = now_] { return *now; };
  }

 private:
  // Far from the clock's epoch, so times before "now" exist.
  std::shared_ptr<app::Clock::time_point> now_ =
      std::make_shared<app::Clock::time_point>(app::Clock::time_point{} + std::chrono::hours(1000));
};

// A row named by its path (remote, or local on this system); the name is the last component.
inline protocol::FileEntry entry(std::string path, protocol::EntryKind kind = protocol::EntryKind::File) {
  protocol::FileEntry e;
  e.name = test_support::last_component(path);
  e.path = remote_path::RemotePath(std::move(path));
  e.kind = kind;
  return e;
}

// The rows the panes show in one frame, as a test puts them together.
struct FrameRows {
  app::ShownRows local;
  app::ShownRows remote;
};

// Makes `rows` what the panes show this frame, as the frame's row preparation would.
inline void show(app::OrvexaApp& app, FrameRows rows) {
  state_of(app).local.rows = std::move(rows.local);
  state_of(app).remote.rows = std::move(rows.remote);
}
inline void show(app::OrvexaApp& app, app::PaneSide side, app::ShownRows rows) {
  (side == app::PaneSide::Remote ? state_of(app).remote.rows : state_of(app).local.rows) = std::move(rows);
}

// The panes' rows after the frame's row preparation.
struct PreparedRows {
  const app::ShownRows& local;
  const app::ShownRows& remote;
};
inline PreparedRows prepare(app::OrvexaApp& app) {
  app.prepare_rows();
  return {app.state().local.rows, app.state().remote.rows};
}

struct Controller {
  Controller() : app(std::make_unique<FakeBackend>(log), clock.source()) {}

  // Queues an event for the next drain.
  template <typename Event>
  void queue(Event event) {
    log->queued.emplace_back(net::BackendEvent(std::move(event)));
  }

  // Queues the answer to the newest main-pane listing asked for, naming the folder `path`.
  void answer_listing(remote_path::RemotePath path, std::vector<protocol::FileEntry> entries = {}) {
    queue(net::BackendEvent::DirListed{std::move(path), std::move(entries), std::nullopt, log->newest_listing});
  }
  // Queues the answer to the newest local listing asked for, and applies it.
  void answer_local_listing(std::filesystem::path dir, std::vector<protocol::FileEntry> entries = {}) {
    queue(net::BackendEvent::LocalListed{{}, local_fs::LocalListing{std::move(dir), std::move(entries)},
                                         log->newest_local_listing});
    app.process_backend_events();
  }
  // Queues the outcome of the newest local operation asked for, and applies it.
  void answer_local_op(Result<std::size_t> outcome) {
    queue(net::BackendEvent::LocalOpFinished{log->newest_local_op, std::move(outcome)});
    app.process_backend_events();
  }

  app::AppState& state() { return state_of(app); }

  std::shared_ptr<FakeBackendLog> log = std::make_shared<FakeBackendLog>();
  TestClock clock;
  app::OrvexaApp app;
};

}  // namespace orvexa::testing
