// The endpoint's send queue: every datagram reaches the socket once, whole and in order,
// whether it went out at once on the caller's thread, through the queue's thread, after a
// full socket, or as a copy; a full ring refuses room and says when it has some again.

#include "quic/detail/send_queue.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvexa::quic::detail {
namespace {

using namespace std::chrono_literals;

SockAddr peer(std::uint16_t port) {
  return SockAddr::from(asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port));
}

std::uint16_t port_of(const SockAddr& a) { return a.endpoint().port(); }

struct Sent {
  std::uint16_t port;
  std::string bytes;
  std::size_t segment;
  bool operator==(const Sent&) const = default;
};

// A socket of our own: records what it is given, and takes only what `room` allows
// (unlimited while negative), a whole number of segments at a time.
class FakeSocket {
 public:
  SendQueue::Transmit transmit() {
    return [this](const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) -> long {
      std::lock_guard lock(mutex_);
      std::size_t take = len;
      if (room_ >= 0) {
        const std::size_t whole = static_cast<std::size_t>(room_) / segment * segment;
        take = std::min(len, whole);
        if (take == 0) return -EAGAIN;
        room_ -= static_cast<long>(take);
      }
      if (!sent_.empty() && sent_.back().port == port_of(to) && sent_.back().segment == segment && continuing_) {
        sent_.back().bytes.append(reinterpret_cast<const char*>(data), take);
      } else {
        sent_.push_back({port_of(to), std::string(reinterpret_cast<const char*>(data), take), segment});
      }
      continuing_ = take < len;  // the rest of this send comes next
      changed_.notify_all();
      return static_cast<long>(take);
    };
  }
  SendQueue::AwaitWritable await() {
    return [this](int ms) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return room_ != 0; });
    };
  }
  void set_room(long room) {
    std::lock_guard lock(mutex_);
    room_ = room;
    changed_.notify_all();
  }
  std::vector<Sent> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  bool wait_for_count(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return sent_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sent> sent_;
  long room_ = -1;
  bool continuing_ = false;
};

struct Room {
  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(mutex);
      ++calls;
      cv.notify_all();
    };
  }
  bool wait_for_call() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [this] { return calls > 0; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

std::string pattern(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

// Writes `bytes` into a fresh region and sends them from its start.
void send_in_region(SendQueue& q, const SockAddr& to, const std::string& bytes, std::size_t segment) {
  std::uint8_t* region = q.reserve();
  ASSERT_NE(region, nullptr);
  std::memcpy(region, bytes.data(), bytes.size());
  q.send(to, region, bytes.size(), segment);
}

TEST(SendQueue, DeliversEverySendOnceInOrderHoweverItTravels) {
  FakeSocket socket;
  Room room;
  SendQueue q(4 * SendQueue::kRegion, socket.transmit(), socket.await(), room.callback());
  struct Case {
    std::size_t len;
    std::size_t segment;
    bool copy;
  };
  // Small ones may go out at once, big ones through the thread, copies from elsewhere.
  const std::vector<Case> cases = {
      {40, 40, false},     {60'000, 1'200, false}, {100, 100, true}, {1'500, 1'500, false},
      {65'000, 65'000, false}, {30, 30, true},     {2'000, 1'000, false}, {64'000, 8'000, true},
  };
  std::vector<Sent> expected;
  for (int round = 0; round < 12; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      const std::string bytes = pattern(c.len, static_cast<char>('a' + round + i));
      const SockAddr to = peer(static_cast<std::uint16_t>(4000 + i));
      if (c.copy) {
        q.send_copy(to, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), c.segment);
      } else {
        // Wait for room the way a connection does: on_room says when to try again.
        while (q.full()) std::this_thread::sleep_for(1ms);
        send_in_region(q, to, bytes, c.segment);
      }
      expected.push_back({static_cast<std::uint16_t>(4000 + i), bytes, c.segment});
    }
  }
  q.stop();
  EXPECT_EQ(socket.sent(), expected);
}

TEST(SendQueue, TwoSendsFromOneRegionFollowEachOther) {
  FakeSocket socket;
  Room room;
  SendQueue q(4 * SendQueue::kRegion, socket.transmit(), socket.await(), room.callback());
  std::uint8_t* region = q.reserve();
  ASSERT_NE(region, nullptr);
  const std::string first = pattern(3 * 1'200, 'x'), second = pattern(9'000, 'y');
  std::memcpy(region, first.data(), first.size());
  std::memcpy(region + first.size(), second.data(), second.size());
  q.send(peer(1), region, first.size(), 1'200);
  q.send(peer(1), region + first.size(), second.size(), 9'000);
  q.stop();
  EXPECT_EQ(socket.sent(), (std::vector<Sent>{{1, first, 1'200}, {1, second, 9'000}}));
}

TEST(SendQueue, AFullSocketHoldsTheRestUntilItDrainsAndAFullRingRefusesRoomUntilThen) {
  FakeSocket socket;
  Room room;
  socket.set_room(3 * 1'000);  // three segments, then the socket is full
  SendQueue q(3 * SendQueue::kRegion, socket.transmit(), socket.await(), room.callback());
  std::vector<Sent> expected;
  int sends = 0;
  while (!q.full()) {
    const std::string bytes = pattern(60'000, static_cast<char>('A' + sends));
    send_in_region(q, peer(7), bytes, 1'000);
    expected.push_back({7, bytes, 1'000});
    ASSERT_LT(++sends, 10) << "the ring never filled";
  }
  EXPECT_EQ(q.reserve(), nullptr);
  ASSERT_TRUE(socket.wait_for_count(1));
  EXPECT_EQ(socket.sent().front().bytes.size(), 3'000u) << "only what the socket took so far";
  EXPECT_EQ(room.count(), 0);

  socket.set_room(-1);
  ASSERT_TRUE(room.wait_for_call()) << "the queue never said it had room again";
  EXPECT_NE(q.reserve(), nullptr);
  q.stop();
  EXPECT_EQ(socket.sent(), expected);
}

TEST(SendQueue, StopGivesUpOnASocketThatStaysFull) {
  FakeSocket socket;
  Room room;
  socket.set_room(0);
  SendQueue q(3 * SendQueue::kRegion, socket.transmit(), socket.await(), room.callback());
  send_in_region(q, peer(9), pattern(50'000, 'q'), 1'000);
  const auto started = std::chrono::steady_clock::now();
  q.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(socket.sent().empty());
  // Nothing goes out after the stop.
  q.send_copy(peer(9), reinterpret_cast<const std::uint8_t*>("late"), 4, 4);
  EXPECT_TRUE(socket.sent().empty());
}

}  // namespace
}  // namespace orvexa::quic::detail
