#include "watch_events.hpp"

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
    std::string path = name.empty() ? folder_ : folder_ + "/" + name;

    if (pending_from_ && !((ev.mask & IN_MOVED_TO) && ev.cookie == pending_cookie_)) flush_pending(events);
    if (ev.mask & IN_Q_OVERFLOW) {
      events.push_back(WatchEvent{WatchEvent::Rescan{folder_}});
    } else if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
      if (!gone) events.push_back(WatchEvent{WatchEvent::Rescan{folder_}});
      gone = true;
    } else if (ev.mask & IN_CREATE) {
      events.push_back(WatchEvent{WatchEvent::FileCreated{path}});
    } else if (ev.mask & IN_DELETE) {
      events.push_back(WatchEvent{WatchEvent::FileRemoved{path}});
    } else if (ev.mask & (IN_MODIFY | IN_ATTRIB)) {
      events.push_back(WatchEvent{WatchEvent::FileModified{path}});
    } else if (ev.mask & IN_MOVED_FROM) {
      pending_from_ = protocol::RemotePath(path);
      pending_cookie_ = ev.cookie;
    } else if (ev.mask & IN_MOVED_TO) {
      events.push_back(WatchEvent{WatchEvent::FileRenamed{std::exchange(pending_from_, std::nullopt), path}});
    }
  }
}

void EventTranslator::flush_pending(std::vector<WatchEvent>& events) {
  if (pending_from_) events.push_back(WatchEvent{WatchEvent::FileRenamed{std::exchange(pending_from_, std::nullopt), std::nullopt}});
}

}  // namespace orvexa::test_server
