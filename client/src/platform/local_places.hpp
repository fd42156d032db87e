#pragma once
// The local pane's one-click places: the user's Downloads, Desktop and Home folders, and the
// drive roots. Probing a drive can block (a network drive, an empty card reader), so the
// roots are probed on a thread of their own, at start and every few seconds, and the window
// only ever reads the last result.

#include "platform/drives.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvexa::platform {

struct QuickPlace {
  std::string label;  // "Downloads", "Desktop", "Home"
  std::filesystem::path folder;
};

class LocalPlaces {
 public:
  using Probe = std::vector<DriveRoot> (*)();

  explicit LocalPlaces(Probe probe = platform::drive_roots, std::chrono::milliseconds interval = std::chrono::seconds(5));
  ~LocalPlaces();
  LocalPlaces(const LocalPlaces&) = delete;
  LocalPlaces& operator=(const LocalPlaces&) = delete;

  // The one the window uses, started on first use.
  static LocalPlaces& shared();

  // The user's folders the platform knows, in button order; read once.
  const std::vector<QuickPlace>& quick_places() const { return quick_; }
  // The roots found by the last probe; empty until the first one ends.
  std::shared_ptr<const std::vector<DriveRoot>> drive_roots() const { return roots_.load(); }

 private:
  void run(std::stop_token stop);

  Probe probe_;
  std::chrono::milliseconds interval_;
  std::vector<QuickPlace> quick_;
  std::atomic<std::shared_ptr<const std::vector<DriveRoot>>> roots_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace orvexa::platform
