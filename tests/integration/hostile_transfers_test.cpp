// Transfers against a server that misbehaves in the middle of them: it falls silent with
// the connection alive, sends what it should not, or never stops sending.

#include "transfer_fixture.hpp"

#include <thread>

namespace orvexa::integration {
namespace {

using namespace std::chrono_literals;

// The hidden file a download writes before it renames it into place, if there is one.
std::optional<fs::path> partial_download(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".part") return e.path();
  }
  return std::nullopt;
}

// Waits until `ready` holds; false when it never did.
template <typename F>
bool eventually(F ready) {
  const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST_F(Transfers, ACancelEndsATransferWhoseServerFellSilent) {
  write_file(served() / "big.bin", 4 * kChunk, 7);
  write_file(local / "up.bin", 2 * kChunk, 8);
  const std::string before = "the user's own file";

  struct Case {
    const char* name;
    std::size_t request;
    Fault fault;
    bool upload;
    // Holds once the transfer waits on the silent server; absent: no sign of it to wait for.
    std::function<bool(const fs::path& folder)> waiting;
    std::uint64_t done;  // of the Cancelled report
  } cases[] = {
      {"silent after StreamMeta", test_server::request_index<Request::StreamRead>(), Fault::stall_stream(0), false,
       nullptr, 0},
      {"silent in the middle of a file", test_server::request_index<Request::StreamRead>(),
       Fault::stall_stream(kChunk + 10), false,
       [](const fs::path& folder) {
         auto part = partial_download(folder);
         return part && fs::file_size(*part) == kChunk + 10;
       },
       kChunk},
      {"a chunk stream that never ends", test_server::request_index<Request::StreamRead>(), Fault::endless_stream(),
       false,
       [](const fs::path& folder) {
         auto part = partial_download(folder);
         return part && fs::file_size(*part) >= 3 * kChunk;
       },
       std::numeric_limits<std::uint64_t>::max()},
      {"no answer to a file write", test_server::request_index<Request::StreamWrite>(), Fault::never_answer(), true,
       nullptr, 0},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const fs::path folder = local / "case";
    fs::create_directories(folder);
    std::ofstream(folder / "big.bin") << before;
    h.server().misbehaviour().set(tc.request, tc.fault, 1);
    TransferControl control;
    if (tc.upload) {
      c.backend->start_upload(++id, local / "up.bin", remote("up.bin"), control);
    } else {
      c.backend->start_download(++id, remote("big.bin"), false, folder / "big.bin", control);
    }
    if (tc.waiting) {
      ASSERT_TRUE(eventually([&] { return tc.waiting(folder); }));
    } else {
      std::this_thread::sleep_for(100ms);  // time to reach the wait; a cancel before it ends the same
    }
    control.cancel();
    auto last = next_in(Kind::Cancelled);
    EXPECT_EQ(last.state, TransferState::cancelled());
    EXPECT_EQ(last.id, id);
    if (tc.done != std::numeric_limits<std::uint64_t>::max()) {
      EXPECT_EQ(last.done, tc.done);
    }
    EXPECT_TRUE(c.drain_now().empty());

    // Nothing is left behind, and the connection serves the next transfer.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"big.bin"});
    EXPECT_EQ(read_file(folder / "big.bin"), before);
    if (tc.upload) {
      EXPECT_FALSE(fs::exists(served() / "up.bin"));
    }
    Outcome whole = download("big.bin", false, folder / "big.bin");
    EXPECT_EQ(whole.last().state, TransferState::done());
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace orvexa::integration
