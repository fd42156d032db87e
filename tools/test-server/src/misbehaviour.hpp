#pragma once
// For tests only: makes the server answer one kind of request wrongly, so a client's
// handling of bad replies can be tested against a real peer. Set through the library
// (the test builds the server with it); nothing on the network can turn it on.

#include "protocol/records.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvexa::test_server {

// The wire index of a request alternative: request_index<protocol::Request::ListDir>().
template <typename Alternative>
constexpr std::size_t request_index() {
  return []<typename... Ts>(std::variant<Ts...>*) {
    std::size_t i = 0;
    ((std::is_same_v<Alternative, Ts> ? false : (++i, true)) && ...);
    return i;
  }(static_cast<protocol::Request::Variant*>(nullptr));
}

struct Fault {
  enum class Kind {
    Reply,            // send `response` instead of the real answer, then end the stream
    RawBytes,         // send `bytes` as they are (no frame), then end the stream
    CloseStream,      // end the stream without a reply
    NeverAnswer,      // keep the stream open and silent until the client gives up
    CloseConnection,  // close the whole connection at once
    CutStream,        // a file read: start normally, stop after `cut_after` bytes without eof,
                      // send `bytes` as they are, then end the stream
    StallStream,      // a file read: start normally, fall silent after `cut_after` bytes
                      // with the stream open, until the connection ends
    EndlessStream,    // a file read: StreamMeta, then chunks without eof for as long as the
                      // client takes them
    AnnounceSize,     // a file read: StreamMeta says `announced`, then the whole file follows
    FinalReply,       // a file write: take the data normally, then answer `response`
  };
  Kind kind = Kind::Reply;
  std::optional<protocol::Response> response;
  std::vector<std::uint8_t> bytes;
  std::uint64_t cut_after = 0;
  std::uint64_t announced = 0;

  static Fault reply(protocol::Response r) { return Fault{Kind::Reply, std::move(r), {}, 0}; }
  static Fault error(protocol::ErrorCode code, std::string message) {
    return reply(protocol::Response{protocol::Response::Error{code, std::move(message)}});
  }
  static Fault raw(std::vector<std::uint8_t> b) { return Fault{Kind::RawBytes, std::nullopt, std::move(b), 0}; }
  static Fault close_stream() { return Fault{Kind::CloseStream, std::nullopt, {}, 0}; }
  static Fault never_answer() { return Fault{Kind::NeverAnswer, std::nullopt, {}, 0}; }
  static Fault close_connection() { return Fault{Kind::CloseConnection, std::nullopt, {}, 0}; }
  static Fault cut_stream(std::uint64_t after, std::vector<std::uint8_t> then = {}) {
    return Fault{Kind::CutStream, std::nullopt, std::move(then), after};
  }
  static Fault stall_stream(std::uint64_t after) { return Fault{Kind::StallStream, std::nullopt, {}, after}; }
  static Fault endless_stream() { return Fault{Kind::EndlessStream, std::nullopt, {}, 0}; }
  static Fault announce_size(std::uint64_t size) { return Fault{Kind::AnnounceSize, std::nullopt, {}, 0, size}; }
  static Fault final_reply(protocol::Response r) { return Fault{Kind::FinalReply, std::move(r), {}, 0}; }
};

class Misbehaviour {
 public:
  // Applies `fault` to the next `times` requests of that kind (all of them when absent).
  template <typename Alternative>
  void set(Fault fault, std::optional<unsigned> times = std::nullopt) {
    set(request_index<Alternative>(), std::move(fault), times);
  }
  void set(std::size_t request_index, Fault fault, std::optional<unsigned> times = std::nullopt) {
    std::lock_guard lock(mutex_);
    faults_.insert_or_assign(request_index, Entry{std::move(fault), times});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }

  // The fault for this request kind, used up by one request.
  std::optional<Fault> take(std::size_t request_index) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(request_index);
    if (it == faults_.end()) return std::nullopt;
    Fault f = it->second.fault;
    if (it->second.remaining && --*it->second.remaining == 0) faults_.erase(it);
    return f;
  }

 private:
  struct Entry {
    Fault fault;
    std::optional<unsigned> remaining;
  };
  std::mutex mutex_;
  std::map<std::size_t, Entry> faults_;
};

}  // namespace orvexa::test_server
