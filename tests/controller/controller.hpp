#pragma once
// A controller under test: the state with a recording fake backend and a clock the test
// moves by hand.

#include "app/app.hpp"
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

  std::shared_ptr<FakeBackendLog> log = std::make_shared<FakeBackendLog>();
  TestClock clock;
  app::OrvexaApp app;
};

}  // namespace orvexa::testing
