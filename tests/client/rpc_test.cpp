#include "backend_test_support.hpp"
#include "net/rpc.hpp"
#include "quic_loopback.hpp"

#include <gtest/gtest.h>

namespace orvexa::net {
namespace {

using protocol::Response;

TEST(OutcomeText, FollowsTheRulesInOrder) {
  struct Case {
    const char* name;
    Result<Response> outcome;
    std::string want;
  } cases[] = {
      {"failed exchange: the whole chain", Error("stream reset by peer").context("i/o error: stream reset by peer"),
       "i/o error: stream reset by peer: stream reset by peer"},
      {"error reply: its message alone", Response(Response::Error{protocol::ErrorCode::PermissionDenied, "no access"}),
       "no access"},
      {"error reply with an empty message", Response(Response::Error{protocol::ErrorCode::IoError, ""}), ""},
      {"other reply: prefix and debug text", Response(Response::Ok{}), "unexpected chmod response: Ok"},
      {"other reply with fields", Response(Response::WriteComplete{12}),
       "unexpected chmod response: WriteComplete { bytes_written: 12 }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_text(c.outcome, unexpected::CHMOD), c.want) << c.name;
  }
}

TEST(OutcomeText, ExpectReplyHandsOutOnlyTheExpectedVariant) {
  auto listing = expect_reply<Response::DirListing>(Response(Response::DirListing{"/a", "/srv/a", {}}),
                                                    unexpected::RESPONSE);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->canonical_path, "/srv/a");

  auto other = expect_reply<Response::DirListing>(Response(Response::Ok{}), unexpected::RESPONSE);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(fmt::format("{:#}", other.error()), "unexpected response: Ok");
}

TEST(RemoteBackendQuic, DisconnectClosesConnectionAndEndpointWithClientDisconnect) {
  testing::LoopbackServer server([](std::shared_ptr<quic::Stream>) -> asio::awaitable<void> { co_return; });
  auto backend = std::move(RemoteBackend::create()).value();
  auto client = testing::LoopbackClient::connect(backend->runtime().executor(), server.address());
  backend->connection_slot()->replace(client.connection);
  backend->endpoint_slot()->replace(client.endpoint);
  EXPECT_EQ(backend->current_conn(), client.connection);
  client = {};  // the slots hold the only handles, as after a sign-in

  auto server_side = server.first_connection();
  backend->disconnect(true);
  EXPECT_EQ(backend->current_conn(), nullptr);
  auto info = server.wait_closed(server_side);
  EXPECT_EQ(info.kind, quic::CloseInfo::Kind::PeerApplication);
  EXPECT_EQ(info.code, 0u);
  EXPECT_EQ(info.reason, "client disconnect");

  auto events = backend->drain_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get_if<BackendEvent::Disconnected>()->message, "Signed out");
}

}  // namespace
}  // namespace orvexa::net
