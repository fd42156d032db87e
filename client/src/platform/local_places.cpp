/*
 * Looks up the user's folders once, then refreshes the drive list from a worker thread. Each
 * probe's result is swapped in as a whole new list, so a reader keeps the one it holds and never
 * takes `mutex_`.
 */
#include "platform/local_places.hpp"

#include "platform/platform.hpp"

namespace orvexa::platform {

LocalPlaces::LocalPlaces(Probe probe, std::chrono::milliseconds interval)
    : probe_(probe), interval_(interval), roots_(std::make_shared<const std::vector<DriveRoot>>()) {
  if (auto d = downloads_dir()) quick_.push_back({"Downloads", *d});
  if (auto d = desktop_dir()) quick_.push_back({"Desktop", *d});
  if (auto d = home_dir()) quick_.push_back({"Home", *d});
  // Started last, when all that `run` uses is built.
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// `thread_` is declared last and so joined first, while `mutex_` and `wake_` still exist; a probe
// under way is waited out.
LocalPlaces::~LocalPlaces() {
  thread_.request_stop();
  wake_.notify_all();
}

LocalPlaces& LocalPlaces::shared() {
  static LocalPlaces places;
  return places;
}

void LocalPlaces::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    roots_.store(std::make_shared<const std::vector<DriveRoot>>(probe_()));
    std::unique_lock lock(mutex_);
    // The predicate is always false, so only a stop request or the full interval ends the wait.
    wake_.wait_for(lock, stop, interval_, [] { return false; });
  }
}

}  // namespace orvexa::platform
