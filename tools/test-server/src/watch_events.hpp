#pragma once
// Raw inotify records of one watched folder turned into watch events.

#include "protocol/records.hpp"

#include <sys/inotify.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvexa::test_server {

inline constexpr std::uint32_t kInotifyWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Turns raw inotify records into watch events; a rename's two halves arrive one after the
// other with the same cookie and become one event.
class EventTranslator {
 public:
  explicit EventTranslator(std::string folder) : folder_(std::move(folder)) {}

  // Appends the events of one read; `gone` is set once the folder itself went away (a
  // Rescan is sent then, once).
  void translate(std::span<const std::uint8_t> raw, std::vector<protocol::WatchEvent>& events, bool& gone);

 private:
  void flush(std::vector<protocol::WatchEvent>& events);

  std::string folder_;
  std::optional<protocol::RemotePath> pending_from_;
  std::uint32_t pending_cookie_ = 0;
};

}  // namespace orvexa::test_server
