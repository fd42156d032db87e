// A signed-in connection that ends without a sign-out: the server stops, or the path to it
// dies. The window hears it once, the backend is signed out, running transfers fail with
// the reason, and a sign-in works again as soon as the server can be reached.

#include "transfer_fixture.hpp"

namespace orvexa::integration {
namespace {

using namespace std::chrono_literals;
using net::DisconnectCause;

class LostConnection : public Transfers {
 protected:
  // Events up to the Disconnected, the failed transfer and its Error, in whatever order
  // they come; running reports are passed over.
  std::vector<BackendEvent> until_lost_and_failed() {
    std::vector<BackendEvent> out;
    bool lost = false, failed = false, error = false;
    while (!(lost && failed && error)) {
      auto e = c.next_event();
      if (!e) {
        ADD_FAILURE() << "only these arrived: lost " << lost << ", failed " << failed << ", error " << error;
        break;
      }
      if (auto* p = e->get_if<BackendEvent::TransferProgress>(); p && !p->state.is_final()) continue;
      lost = lost || e->is<BackendEvent::Disconnected>();
      failed = failed || e->is<BackendEvent::TransferProgress>();
      error = error || e->is<BackendEvent::Error>();
      out.push_back(std::move(*e));
    }
    return out;
  }
};

TEST_F(LostConnection, AStoppedServerIsReportedOnceAndASignInWorksWhenItIsBack) {
  write_file(served() / "big.bin", 4 * kChunk, 7);
  const fs::path dest = local / "big.bin";
  std::ofstream(dest) << "the user's own file";
  h.server().misbehaviour().set<Request::StreamRead>(Fault::stall_stream(kChunk + 10), 1);
  c.backend->start_download(++id, remote("big.bin"), false, dest, TransferControl());
  ASSERT_TRUE(eventually([&] {
    auto part = partial_download(local.path());
    return part && fs::file_size(*part) == kChunk + 10;
  }));

  h.stop_server();
  std::vector<std::string> seen;
  for (auto& e : until_lost_and_failed()) {
    if (auto* d = e.get_if<BackendEvent::Disconnected>()) {
      EXPECT_EQ(d->cause, DisconnectCause::Lost);
      seen.push_back("lost: " + d->message);
    } else if (auto* p = e.get_if<BackendEvent::TransferProgress>()) {
      EXPECT_EQ(p->state.kind(), Kind::Failed);
      seen.push_back("failed: " + p->state.message());
    } else {
      seen.push_back(message_of(e));
    }
  }
  const std::string reason = "i/o error: connection closed by peer (code 0: test server stopping)";
  EXPECT_THAT(seen,
              ::testing::UnorderedElementsAre("lost: Connection lost: closed by the server (test server stopping)",
                                              "failed: " + reason, "Download failed: " + reason));
  EXPECT_EQ(c.backend->current_conn(), nullptr);
  EXPECT_FALSE(c.backend->endpoint_slot()->get());
  EXPECT_EQ(read_file(dest), "the user's own file");
  EXPECT_FALSE(partial_download(local.path()));

  // Signed out: a request starts nothing until the next sign-in, which works at once.
  const RemotePath top = served().generic_string();
  c.backend->list_dir(top, false);
  h.start_server_again();
  h.login(c);
  c.next<BackendEvent::LoginSucceeded>();
  c.backend->list_dir(top, false);
  EXPECT_EQ(c.next<BackendEvent::DirListed>().path, top);
  EXPECT_TRUE(c.drain_now().empty());
}

TEST_F(LostConnection, ASignOutAfterTheLossWasToldAddsNothing) {
  h.stop_server();
  // The loss has emptied the slots; the window may not have drawn it yet and the user
  // signs out in the same moment.
  ASSERT_TRUE(eventually([&] { return c.backend->current_conn() == nullptr; }));
  c.backend->disconnect(true);
  EXPECT_EQ(c.next<BackendEvent::Disconnected>().cause, DisconnectCause::Lost);
  EXPECT_TRUE(c.drain_now().empty());

  // Signed out for good, a sign-out still says so.
  c.backend->disconnect(true);
  auto signed_out = c.next<BackendEvent::Disconnected>();
  EXPECT_EQ(signed_out.message, "Signed out");
  EXPECT_EQ(signed_out.cause, DisconnectCause::SignedOut);
}

// The idle time-out is the one that ends a silent path; made short here through the
// sign-in's settings, so the test does not wait out the 120 s.
TEST(LostConnectionPath, APathThatStaysDeadEndsInTheIdleTimeOutAndASignInWorksWhenItIsBack) {
  Harness h;
  Client c(net::SignInTimeouts{.idle = 1500ms});
  ServerRelay path(h.port());
  h.sign_in(c, path.address());
  const RemotePath served = fs::canonical(h.served_folder()).generic_string();
  c.backend->watch_dir(served);
  c.next<BackendEvent::WatchStarted>();

  path.go_silent();
  auto lost = c.next<BackendEvent::Disconnected>();
  EXPECT_EQ(lost.message, "Connection lost: the server stopped answering (idle time-out)");
  EXPECT_EQ(lost.cause, DisconnectCause::Lost);
  EXPECT_EQ(c.backend->current_conn(), nullptr);
  EXPECT_FALSE(c.backend->endpoint_slot()->get());
  EXPECT_TRUE(c.drain_now().empty()) << "the folder watch ends without a word";

  path.speak_again();
  c.backend->login("quic://", path.address(), "", std::nullopt, Harness::kUser, Harness::kPassword);
  c.next<BackendEvent::LoginSucceeded>();
  c.backend->list_dir(served, false);
  EXPECT_EQ(c.next<BackendEvent::DirListed>().path, served);
}

}  // namespace
}  // namespace orvexa::integration
