#pragma once
// Helpers shared by the backend tests: a repaint requester the test can wait on, and a
// bounded wait for events that must arrive.

#include "net/remote_backend.hpp"
#include "recording_repaint.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace orvexa::net::testing {

using test_support::RecordingRepaint;

// Drains until `n` events have arrived (each send requests a repaint first).
inline std::vector<BackendEvent> collect_events(RemoteBackend& backend, RecordingRepaint& repaint, std::size_t n) {
  std::vector<BackendEvent> out;
  std::size_t seen_repaints = repaint.count();
  while (out.size() < n) {
    for (auto& e : backend.drain_events()) out.push_back(std::move(e));
    if (out.size() >= n) break;
    if (!repaint.wait_for(seen_repaints + 1)) {
      ADD_FAILURE() << "only " << out.size() << " of " << n << " events arrived";
      break;
    }
    seen_repaints = repaint.count();
  }
  return out;
}

}  // namespace orvexa::net::testing
