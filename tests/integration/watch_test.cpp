// The live folder watch against the test server: the changes made in the served folder
// arrive as events, and every way of ending a watch ends it on the server too.

#include "harness.hpp"

#include "logging/logging.hpp"
#include "protocol/debug.hpp"
#include "protocol/records.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvexa::integration {
namespace {

namespace fs = std::filesystem;
using protocol::RemotePath;
using protocol::WatchEvent;

// Keeps the records of one logger so a test can wait for a line.
class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Waits until a record satisfying `match` was written; the bound only stops a broken test.
  bool wait_for(const std::function<bool(spdlog::level::level_enum, const std::string&)>& match) {
    std::unique_lock lock(seen_mutex_);
    return seen_changed_.wait_for(lock, kEventDeadline, [&] {
      return std::any_of(records_.begin(), records_.end(), [&](const auto& r) { return match(r.first, r.second); });
    });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    {
      std::lock_guard lock(seen_mutex_);
      records_.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
    }
    seen_changed_.notify_all();
  }
  void flush_() override {}

 private:
  std::mutex seen_mutex_;
  std::condition_variable seen_changed_;
  std::vector<std::pair<spdlog::level::level_enum, std::string>> records_;
};

// Captures "orvexa::net" at debug level for the life of a test.
class NetLogCapture {
 public:
  NetLogCapture() : logger_(logging::logger("orvexa::net")), level_(logger_.level()) {
    logger_.sinks().push_back(sink_);
    logger_.set_level(spdlog::level::debug);
  }
  ~NetLogCapture() {
    logger_.set_level(level_);
    auto& sinks = logger_.sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  RecordingSink& sink() { return *sink_; }

 private:
  spdlog::logger& logger_;
  spdlog::level::level_enum level_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = h_.sign_in(c_);
    root_ = session_.root_dir.str();
    fs::create_directory(local("shown"));
    fs::create_directory(local("other"));
  }

  net::RemoteBackend& backend() { return *c_.backend; }
  fs::path local(std::string_view name) const { return fs::path(root_) / name; }
  RemotePath remote(std::string_view name) const { return RemotePath(root_ + "/" + std::string(name)); }
  bool server_watches(std::size_t n) { return h_.server().active_watches().wait_for(n, kEventDeadline); }

  // Skips other notifications (a write may also report its creation) until one equal to
  // `want`; any other kind of event fails the test.
  void expect_notification(const WatchEvent& want) {
    for (;;) {
      auto event = c_.next_event();
      if (!event) {
        ADD_FAILURE() << "never notified of " << protocol::debug_text(want);
        return;
      }
      auto* note = event->get_if<BackendEvent::WatchNotification>();
      if (!note) {
        ADD_FAILURE() << "another event arrived: " << Client::describe(*event);
        return;
      }
      if (note->event == want) return;
    }
  }

  // A listing round trip: everything the backend sent before its answer is drained with it.
  std::vector<BackendEvent> events_until_listed() {
    backend().list_dir(RemotePath(root_), false);
    std::vector<BackendEvent> before;
    for (;;) {
      auto event = c_.next_event();
      if (!event) {
        ADD_FAILURE() << "the listing never came";
        return before;
      }
      if (event->is<BackendEvent::DirListed>()) return before;
      before.push_back(std::move(*event));
    }
  }

  Harness h_;
  Client c_;
  BackendEvent::LoginSucceeded session_;
  std::string root_;
};

TEST_F(Watch, ChangesInTheFolderArriveAsEventsUntilTheWatchIsStopped) {
  NetLogCapture log;
  backend().watch_dir(remote("shown"));
  EXPECT_EQ(c_.next<BackendEvent::WatchStarted>().path, remote("shown"));
  ASSERT_TRUE(server_watches(1));

  std::ofstream(local("shown/new.txt")) << "";
  expect_notification(WatchEvent{WatchEvent::FileCreated{remote("shown/new.txt")}});
  std::ofstream(local("shown/new.txt"), std::ios::app) << "more";
  expect_notification(WatchEvent{WatchEvent::FileModified{remote("shown/new.txt")}});
  fs::rename(local("shown/new.txt"), local("shown/moved.txt"));
  expect_notification(WatchEvent{WatchEvent::FileRenamed{remote("shown/new.txt"), remote("shown/moved.txt")}});
  fs::remove(local("shown/moved.txt"));
  expect_notification(WatchEvent{WatchEvent::FileRemoved{remote("shown/moved.txt")}});
  EXPECT_TRUE(log.sink().wait_for([&](auto level, const std::string& text) {
    return level == spdlog::level::debug &&
           text == fmt::format("watch event: FileRemoved(\"{}\")", remote("shown/moved.txt"));
  }));

  backend().stop_watch();
  // The server sees the stream end and lets go of its kernel watch.
  ASSERT_TRUE(server_watches(0));
  std::ofstream(local("shown/late.txt")) << "";
  for (const auto& e : events_until_listed()) {
    if (auto* note = e.get_if<BackendEvent::WatchNotification>()) {
      EXPECT_NE(note->event, WatchEvent{WatchEvent::FileCreated{remote("shown/late.txt")}}) << "after the stop";
    }
  }
}

TEST_F(Watch, ANewWatchReplacesTheRunningOne) {
  backend().watch_dir(remote("shown"));
  EXPECT_EQ(c_.next<BackendEvent::WatchStarted>().path, remote("shown"));
  backend().watch_dir(remote("other"));
  EXPECT_EQ(c_.next<BackendEvent::WatchStarted>().path, remote("other"));
  ASSERT_TRUE(server_watches(1)) << "the first watch must end on the server";

  std::ofstream(local("shown/ignored.txt")) << "";
  std::ofstream(local("other/seen.txt")) << "";
  expect_notification(WatchEvent{WatchEvent::FileCreated{remote("other/seen.txt")}});
  for (const auto& e : events_until_listed()) {
    if (auto* note = e.get_if<BackendEvent::WatchNotification>()) {
      EXPECT_NE(note->event, WatchEvent{WatchEvent::FileCreated{remote("shown/ignored.txt")}});
    }
  }
}

TEST_F(Watch, SignOutEndsTheWatch) {
  backend().watch_dir(remote("shown"));
  c_.next<BackendEvent::WatchStarted>();
  ASSERT_TRUE(server_watches(1));
  backend().disconnect(true);
  EXPECT_EQ(c_.next<BackendEvent::Disconnected>().message, "Signed out");
  EXPECT_TRUE(server_watches(0));
  // Signed out, a new watch starts nothing at all.
  backend().watch_dir(remote("shown"));
  EXPECT_TRUE(c_.drain_now().empty());
  EXPECT_EQ(h_.server().active_watches().count(), 0u);
}

TEST_F(Watch, ARefusedWatchIsLoggedAndSendsNoEvent) {
  NetLogCapture log;
  backend().watch_dir(remote("missing"));
  EXPECT_TRUE(log.sink().wait_for([](auto level, const std::string& text) {
    return level == spdlog::level::warn && text.starts_with("watch_dir error: ");
  }));
  EXPECT_TRUE(events_until_listed().empty());
  EXPECT_EQ(h_.server().active_watches().count(), 0u);
}

TEST_F(Watch, TheServerEndingTheStreamEndsTheWatchQuietly) {
  using test_server::Fault;
  const Fault faults[] = {Fault::close_stream(), Fault::reply(protocol::Response{protocol::Response::Ok{}}),
                          Fault::raw({0, 0, 0, 1, 0xff})};
  for (const auto& fault : faults) {
    // Every watch request meets the fault, however late it reaches the server.
    h_.server().misbehaviour().set<protocol::Request::WatchDir>(fault);
    backend().watch_dir(remote("shown"));
    EXPECT_TRUE(events_until_listed().empty());
  }
  h_.server().misbehaviour().clear();
  backend().watch_dir(remote("other"));
  EXPECT_EQ(c_.next<BackendEvent::WatchStarted>().path, remote("other"));
}

}  // namespace
}  // namespace orvexa::integration
