#pragma once
// The fixture of the transfer tests: a signed-in backend against the test server, files
// of known bytes, and the waits for a transfer's reports.

#include "harness.hpp"

#include "net/transfer.hpp"
#include "net/transfers.hpp"
#include "protocol/records.hpp"
#include "scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gnutls/crypto.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvexa::integration {

namespace fs = std::filesystem;
using net::RemotePath;
using net::TransferControl;
using net::TransferState;
using protocol::EntryKind;
using protocol::FileEntry;
using protocol::Request;
using protocol::Response;
using test_server::Fault;
using Kind = TransferState::Kind;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::uint64_t kChunk = protocol::TRANSFER_CHUNK_SIZE;

inline void write_file(const fs::path& p, std::uint64_t size, unsigned seed = 1) {
  fs::create_directories(p.parent_path());
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(gen());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string sha256(const fs::path& p) {
  const std::string bytes = read_file(p);
  unsigned char digest[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), digest);
  std::string hex;
  for (unsigned char d : digest) hex += fmt::format("{:02x}", d);
  return hex;
}

// Every item below `root`: "dir" for a folder, the SHA-256 of a file.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out[e.path().lexically_relative(root).generic_string()] = e.is_directory() ? "dir" : sha256(e.path());
  }
  return out;
}

// The hidden file a download writes before it renames it into place, if there is one.
inline std::optional<fs::path> partial_download(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".part") return e.path();
  }
  return std::nullopt;
}

// Waits until `ready` holds; false when it never did.
template <typename F>
bool eventually(F ready) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The steady clock, with a pause the transfer sets on itself: once armed, the next reading
// of the clock (made when a chunk has been handled) pauses the transfer, so its next pause
// point is reached paused at a known place.
class PausingClock : public net::TransferClock {
 public:
  explicit PausingClock(TransferControl control) : control_(std::move(control)) {}
  void arm() { armed_ = true; }
  time_point now() const override {
    if (armed_.exchange(false)) control_.toggle_pause();
    return std::chrono::steady_clock::now();
  }
  asio::awaitable<void> sleep(std::chrono::nanoseconds d) override {
    auto wait = net::TransferClock::system()->sleep(d);
    co_await std::move(wait);
  }

 private:
  TransferControl control_;
  mutable std::atomic<bool> armed_{false};
};

struct Outcome {
  std::vector<BackendEvent::TransferProgress> reports;  // the last one is final
  std::optional<BackendEvent> follow_up;               // after Done or Failed
  const BackendEvent::TransferProgress& last() const { return reports.back(); }
};

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override { h.sign_in(c); }

  // The remote path of an item of the served folder.
  RemotePath remote(const std::string& rel) const { return (served() / rel).generic_string(); }
  fs::path served() const { return fs::canonical(h.served_folder()); }

  // Reports of transfer `id` up to its final one, and the event that follows it.
  Outcome finish(std::uint64_t id) {
    Outcome out;
    for (;;) {
      auto p = c.next<BackendEvent::TransferProgress>();
      EXPECT_EQ(p.id, id);
      out.reports.push_back(p);
      if (p.state.is_final() || p.id != id) break;
    }
    if (out.last().state.kind() != Kind::Cancelled) out.follow_up = c.next_event();
    return out;
  }

  // The next report of `id` in state `kind`, skipping reports of other states.
  BackendEvent::TransferProgress next_in(Kind kind) {
    for (;;) {
      auto e = c.next_event();
      if (!e) {
        ADD_FAILURE() << "no report arrived";
        return {TransferState::failed("no report"), 0, 0, 0, 0.0};
      }
      auto* p = e->get_if<BackendEvent::TransferProgress>();
      if (!p) {
        ADD_FAILURE() << "another event arrived: " << Client::describe(*e);
        return {TransferState::failed("another event"), 0, 0, 0, 0.0};
      }
      if (p->state.kind() == kind || p->state.is_final()) return *p;
    }
  }

  std::string message_of(const std::optional<BackendEvent>& e) {
    if (!e) return "<none>";
    if (auto* d = e->get_if<BackendEvent::RemoteOpDone>()) return d->message;
    if (auto* d = e->get_if<BackendEvent::LocalOpDone>()) return d->message;
    if (auto* d = e->get_if<BackendEvent::Error>()) return d->message;
    return Client::describe(*e);
  }

  Outcome upload(const fs::path& local, const std::string& rel, TransferControl control = {}) {
    c.backend->start_upload(++id, local, remote(rel), control);
    return finish(id);
  }
  Outcome download(const std::string& rel, bool is_dir, const fs::path& local, TransferControl control = {}) {
    c.backend->start_download(++id, remote(rel), is_dir, local, control);
    return finish(id);
  }

  Harness h;
  Client c;
  test_support::ScratchDir local;
  std::uint64_t id = 0;
};

}  // namespace orvexa::integration
