#include "watch_events.hpp"

#include "wire_names.hpp"

#include <cstring>
#include <utility>

namespace orvexa::test_server {

using protocol::WatchEvent;

void EventTranslator::translate(std::span<const std::uint8_t> raw, std::vector<WatchEvent>& events, bool& gone) {
  std::size_t pos = 0;
  while (pos + sizeof(inotify_event) <= raw.size()) {
    inotify_event ev;
    std::memcpy(&ev, raw.data() + pos, sizeof ev);
    std::string name;
    if (ev.len > 0) name = reinterpret_cast<const char*>(raw.data() + pos + sizeof ev);
    pos += sizeof ev + ev.len;
    // None for a name that cannot be sent: its events are left out, and a rename across
    // it is told as a move out of or into the folder.
    std::optional<protocol::RemotePath> path;
    if (name.empty()) {
      path = protocol::RemotePath(folder_);
    } else if (sendable_entry(folder_, name)) {
      path = protocol::RemotePath(folder_ + "/" + name);
    }

    if (pending_ && !((ev.mask & IN_MOVED_TO) && ev.cookie == pending_->cookie)) flush_pending(events);
    if (ev.mask & IN_Q_OVERFLOW) {
      events.push_back(WatchEvent{WatchEvent::Rescan{folder_}});
    } else if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
      if (!gone) events.push_back(WatchEvent{WatchEvent::Rescan{folder_}});
      gone = true;
    } else if (ev.mask & IN_CREATE) {
      if (path) events.push_back(WatchEvent{WatchEvent::FileCreated{std::move(*path)}});
    } else if (ev.mask & IN_DELETE) {
      if (path) events.push_back(WatchEvent{WatchEvent::FileRemoved{std::move(*path)}});
    } else if (ev.mask & (IN_MODIFY | IN_ATTRIB)) {
      if (path) events.push_back(WatchEvent{WatchEvent::FileModified{std::move(*path)}});
    } else if (ev.mask & IN_MOVED_FROM) {
      pending_ = PendingMove{std::move(path), ev.cookie};
    } else if (ev.mask & IN_MOVED_TO) {
      std::optional<protocol::RemotePath> from;
      if (pending_) from = std::move(std::exchange(pending_, std::nullopt)->from);
      if (from || path) events.push_back(WatchEvent{WatchEvent::FileRenamed{std::move(from), std::move(path)}});
    }
  }
}

void EventTranslator::flush_pending(std::vector<WatchEvent>& events) {
  auto pending = std::exchange(pending_, std::nullopt);
  if (pending && pending->from) events.push_back(WatchEvent{WatchEvent::FileRenamed{std::move(pending->from), std::nullopt}});
}

}  // namespace orvexa::test_server
