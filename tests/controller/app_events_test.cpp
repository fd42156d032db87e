#include "controller.hpp"

#include <gtest/gtest.h>

namespace orvexa::app {
namespace {

using namespace std::chrono_literals;
using testing::Controller;

TEST(Controller, StartsSignedOutWithNothingRequested) {
  Controller c;
  EXPECT_FALSE(c.app.logged_in);
  EXPECT_EQ(c.app.last_refresh, c.clock.now());
  EXPECT_EQ(c.app.active_pane, PaneSide::Remote);
  EXPECT_TRUE(c.log->calls.empty());
}

TEST(Controller, EachFrameDrainsTheWholeQueue) {
  Controller c;
  c.queue(net::BackendEvent::Disconnected{"Signed out"});
  c.queue(net::BackendEvent::DiskUsageLoaded{});
  c.app.process_backend_events();
  EXPECT_TRUE(c.log->queued.empty());
}

TEST(Controller, AfterStepsEndTheLockoutAndExpireToastsByTheClock) {
  Controller c;
  c.app.lockout_until = c.clock.now() + 2s;
  c.app.push_toast("old", ToastKind::Info);
  c.clock.advance(1s);
  c.app.push_toast("new", ToastKind::Error);

  c.app.process_backend_events();
  EXPECT_TRUE(c.app.lockout_until);
  EXPECT_EQ(c.app.toasts.size(), 2u);

  c.clock.advance(1s);  // the lockout's end is inside it
  c.app.process_backend_events();
  EXPECT_FALSE(c.app.lockout_until);

  c.clock.advance(3s);  // the first toast is 5 s old now, the second 4 s
  c.app.process_backend_events();
  ASSERT_EQ(c.app.toasts.size(), 1u);
  EXPECT_EQ(c.app.toasts[0].message, "new");
}

}  // namespace
}  // namespace orvexa::app
