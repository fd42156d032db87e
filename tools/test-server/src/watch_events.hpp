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
  // A move's first half is held back until its second half arrives, which may come with
  // the next read; the caller flushes it when nothing follows (a move out of the folder).
  void translate(std::span<const std::uint8_t> raw, std::vector<protocol::WatchEvent>& events, bool& gone);
  bool has_pending() const { return pending_.has_value(); }
  void flush_pending(std::vector<protocol::WatchEvent>& events);

 private:
  // A move's first half; `from` is none when its name cannot be sent.
  struct PendingMove {
    std::optional<protocol::RemotePath> from;
    std::uint32_t cookie = 0;
  };

  std::string folder_;
  std::optional<PendingMove> pending_;
};

}  // namespace orvexa::test_server
