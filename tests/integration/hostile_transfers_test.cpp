// Transfers against a server that misbehaves in the middle of them: it falls silent with
// the connection alive, sends what it should not, or never stops sending.

#include "transfer_fixture.hpp"

#include <thread>

namespace orvexa::integration {
namespace {

using namespace std::chrono_literals;

// Each case arms one fault, starts a transfer, waits until it hangs on the server and cancels it.
// Afterwards a normal download over the same sign-in must succeed, which shows that the cancel
// ended the transfer and not the connection.
TEST_F(Transfers, ACancelEndsATransferWhoseServerFellSilent) {
  // Four chunks leave room for the stall at kChunk + 10, which falls inside the second chunk.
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
    // The maximum value means "not checked": how much an endless stream has delivered when the
    // cancel lands cannot be known beforehand.
    std::uint64_t done;  // of the Cancelled report
  } cases[] = {
      {"silent after StreamMeta", test_server::request_index<Request::StreamRead>(), Fault::stall_stream(0), false,
       nullptr, 0},
      {"silent in the middle of a file", test_server::request_index<Request::StreamRead>(),
       Fault::stall_stream(kChunk + 10), false,
       [](const fs::path& folder) {
         // An exact size is a safe sign here, because the server sends nothing after those bytes
         // and the file stops growing.
         auto part = partial_download(folder);
         return part && fs::file_size(*part) == kChunk + 10;
       },
       kChunk + 10},  // both chunks were written before the wait
      {"a chunk stream that never ends", test_server::request_index<Request::StreamRead>(), Fault::endless_stream(),
       false,
       [](const fs::path& folder) {
         // At least, not exactly: the file keeps growing, and a poll could miss any single size.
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
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // transfer starts. Upload cases get the file too, which lets all cases share the checks below.
    std::ofstream(folder / "big.bin") << before;
    // Armed before the transfer starts, or the request could pass unharmed. The count of 1 leaves
    // the later download, which sends StreamRead again, a normal answer.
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
    // A cancel is the user's own act, so no Error event follows the report, unlike the failures in
    // the next test.
    EXPECT_TRUE(c.drain_now().empty());

    // Nothing is left behind, and the connection serves the next transfer.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
    // A partial download lies beside its destination, so a forgotten one would show up as a second
    // name.
    EXPECT_EQ(left, std::vector<fs::path>{"big.bin"});
    EXPECT_EQ(read_file(folder / "big.bin"), before);
    if (tc.upload) {
      EXPECT_FALSE(fs::exists(served() / "up.bin"));
    }
    // Replaces the file that the cancelled download had to leave alone, hence after the check of
    // its content.
    Outcome whole = download("big.bin", false, folder / "big.bin");
    EXPECT_EQ(whole.last().state, TransferState::done());
    fs::remove_all(folder);
  }
}

// Covers both directions and both moments: a wrong first answer, and a wrong frame after good
// data. Each must end in Failed with the reason, and leave the destination as it was.
TEST_F(Transfers, BadRepliesFailTheTransferAndLeaveNoPartialFile) {
  write_file(served() / "big.bin", 2 * kChunk + 5, 3);
  write_file(local / "up.bin", 2 * kChunk + 5, 4);
  const std::string before = "the user's own file";
  // A well-formed length prefix of 4 and four bytes of body, so the frame is read whole and only
  // its decoding fails.
  const std::vector<std::uint8_t> garbage = {0, 0, 0, 4, 0xff, 0xff, 0xff, 0xff};
  // Big-endian 0x04000001 is 67108864 + 1 = 67108865, the number in the expected message. No body
  // follows, so the refusal has to come from the length alone.
  const std::vector<std::uint8_t> huge_frame = {0x04, 0x00, 0x00, 0x01};  // 64 MiB and one byte
  const Response ok{Response::Ok{}};
  const std::size_t read = test_server::request_index<Request::StreamRead>();
  const std::size_t write = test_server::request_index<Request::StreamWrite>();

  struct Case {
    const char* name;
    std::size_t request;
    Fault fault;
    std::string message;  // the start of the Failed text
  } cases[] = {
      {"another reply to a read", read, Fault::reply(ok), "unexpected stream meta: Ok"},
      {"garbage answering a read", read, Fault::raw(garbage), "serialization error: "},
      {"a frame over 64 MiB mid-file", read, Fault::cut_stream(kChunk, huge_frame),
       "frame too large: 67108865 bytes (max 67108864)"},
      {"garbage mid-file", read, Fault::cut_stream(kChunk, garbage), "serialization error: "},
      {"another reply to a write", write, Fault::reply(ok), "unexpected write response: Ok"},
      {"garbage answering a write", write, Fault::raw(garbage), "serialization error: "},
      {"another reply to the last chunk", write, Fault::final_reply(ok), "unexpected write completion: Ok"},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The request index alone tells the direction, so the table needs no extra column.
    const bool upload = tc.request == write;
    const fs::path folder = local / "case";
    fs::create_directories(folder);
    std::ofstream(folder / "big.bin") << before;
    h.server().misbehaviour().set(tc.request, tc.fault, 1);
    // The local `upload` hides the fixture's method of that name, hence `this->`.
    Outcome out = upload ? this->upload(local / "up.bin", "up.bin") : download("big.bin", false, folder / "big.bin");
    ASSERT_EQ(out.last().state.kind(), Kind::Failed);
    // Only the start is compared, because the decoder's own words follow "serialization error: ".
    EXPECT_THAT(out.last().state.message(), StartsWith(tc.message));
    // Zero even in the mid-file cases, where a whole chunk had arrived; a Cancelled report keeps
    // its count instead.
    EXPECT_EQ(out.last().done, 0u);
    EXPECT_EQ(message_of(out.follow_up), (upload ? "Upload failed: " : "Download failed: ") + out.last().state.message());

    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"big.bin"});
    EXPECT_EQ(read_file(folder / "big.bin"), before);
    fs::remove_all(folder);
  }
}

// The announced size serves as the total for display. The end of the stream decides when a
// download is complete, so a wrong announcement neither cuts the file short nor fails it.
TEST_F(Transfers, ADownloadCountsTheBytesItGotAgainstTheSizeAnnounced) {
  const std::uint64_t size = kChunk + 100;
  write_file(served() / "f.bin", size, 5);
  // With size = kChunk + 100 these are kChunk (too small), kChunk + 200 (too large) and 0. In each
  // round `done` must be kChunk + 100 while `total` repeats the announced number, so `done` can
  // exceed `total`.
  for (std::uint64_t announced : {size - 100, size + 100, std::uint64_t{0}}) {
    SCOPED_TRACE(announced);
    h.server().misbehaviour().set<Request::StreamRead>(Fault::announce_size(announced), 1);
    Outcome out = download("f.bin", false, local / "f.bin");
    ASSERT_EQ(out.last().state, TransferState::done());
    EXPECT_EQ(out.last().done, size);
    EXPECT_EQ(out.last().total, announced);
    EXPECT_EQ(message_of(out.follow_up), "Download completed");
    EXPECT_EQ(sha256(local / "f.bin"), sha256(served() / "f.bin"));
  }
}

}  // namespace
}  // namespace orvexa::integration
