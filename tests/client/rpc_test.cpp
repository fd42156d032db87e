/*
 * Tests how a request and its reply cross a QUIC stream, how outcomes become text, how passwords
 * are wiped, and what sign-out does to a live connection and its watch. The exchange tests give
 * LoopbackServer a handler that reads one request and answers, stalls or stays silent, in some
 * tests depending on the path. On the client side SignedIn::exchange runs send_rpc in a backend
 * task and emits the outcome as an event, which the test collects and compares. The server is
 * declared before the client, so at the end of a test the client side is destroyed first.
 */
#include "net/rpc.hpp"
#include "signed_in_backend.hpp"

#include "framing/frame.hpp"

#include <asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

namespace orvexa::net {
namespace {

using protocol::Response;

TEST(OutcomeText, FollowsTheRulesInOrder) {
  struct Case {
    const char* name;
    Result<Response> outcome;
    std::string want;
  } cases[] = {
      {"failed exchange: the whole chain", Error("idle time-out").context("i/o error: connection lost"),
       "i/o error: connection lost: idle time-out"},
      {"error reply: its message alone", Response(Response::Error{protocol::ErrorCode::PermissionDenied, "no access"}),
       "no access"},
      {"error reply with an empty message", Response(Response::Error{protocol::ErrorCode::IoError, ""}), ""},
      {"other reply: prefix and debug text", Response(Response::Ok{}), "unexpected chmod response: Ok"},
      {"other reply with fields", Response(Response::WriteComplete{12}),
       "unexpected chmod response: WriteComplete { bytes_written: 12 }"},
  };
  for (const auto& c : cases) {
    // The CHMOD prefix shows up only for replies that are neither a failure nor an Error. A failed
    // exchange prints its contexts outermost first, and an Error reply gives its message as it is,
    // even when that is empty.
    EXPECT_EQ(outcome_text(c.outcome, unexpected::CHMOD), c.want) << c.name;
  }
}

TEST(OutcomeText, ExpectReplyHandsOutOnlyTheExpectedVariant) {
  auto listing = expect_reply<Response::DirListing>(Response(Response::DirListing{"/a", "/srv/a", {}}),
                                                    unexpected::RESPONSE);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->canonical_path, "/srv/a");

  // A reply of another variant becomes an error naming what came, built from the prefix passed in
  // and the reply's debug text.
  auto other = expect_reply<Response::DirListing>(Response(Response::Ok{}), unexpected::RESPONSE);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(fmt::format("{:#}", other.error()), "unexpected response: Ok");
}

TEST(WipeRequestSecrets, OverwritesEveryByteOfAPasswordEvenAfterAMove) {
  using protocol::Request;
  struct Case {
    const char* name;
    Request request;
  } cases[] = {
      {"login, short enough to be copied by a move", Request{Request::Login{"0.1.0", "ana", "hunter2"}}},
      {"login, long", Request{Request::Login{"0.1.0", "ana", std::string(100, 'p')}}},
      {"enrollment", Request{Request::EnrollClient{"0.1.0", "ana", "s3cret", "desk"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A short string such as "hunter2" usually sits inside the string object, so a move copies its
    // bytes and can leave them in the source. A long one hands over its heap buffer instead.
    Request moved = std::move(c.request);
    // Both the source and the target of the move are wiped and inspected, since either may hold
    // the password's bytes.
    for (Request* r : {&c.request, &moved}) {
      wipe_request_secrets(*r);
      const std::string& password = r->get_if<Request::Login>() ? r->get_if<Request::Login>()->password
                                                                : r->get_if<Request::EnrollClient>()->password;
      EXPECT_TRUE(password.empty());
      // Spans the capacity and not the size: an emptied string has size 0, but its old characters
      // may still be in the buffer.
      const std::string_view buffer(password.data(), password.capacity());
      EXPECT_EQ(buffer.find_first_not_of('\0'), std::string_view::npos);
    }
  }
  // A request without a password must come through the wipe unchanged.
  Request other{Request::ListDir{"/srv", true}};
  wipe_request_secrets(other);
  EXPECT_EQ(other, (Request{Request::ListDir{"/srv", true}}));
}

TEST(RemoteBackendQuic, DisconnectClosesConnectionAndEndpointWithClientDisconnect) {
  testing::LoopbackServer server([](std::shared_ptr<quic::Stream>) -> asio::awaitable<void> { co_return; });
  auto backend = std::move(RemoteBackend::create()).value();
  // connect blocks this thread until the handshake is over, so the connection has to run on an
  // executor served by other threads, here the backend's own.
  auto client = testing::LoopbackClient::connect(backend->runtime().executor(), server.address());
  backend->connection_slot()->replace(client.connection);
  backend->endpoint_slot()->replace(client.endpoint);
  EXPECT_EQ(backend->current_conn(), client.connection);
  client = {};  // the slots hold the only handles, as after a sign-in

  // Taken before the disconnect; the call blocks until the server has accepted the connection.
  auto server_side = server.first_connection();
  backend->disconnect(true);
  EXPECT_EQ(backend->current_conn(), nullptr);
  auto info = server.wait_closed(server_side);
  // Seen from the server, the close comes from the peer's application, with code 0 and the reason
  // text the client gave.
  EXPECT_EQ(info.kind, quic::CloseInfo::Kind::PeerApplication);
  EXPECT_EQ(info.code, 0u);
  EXPECT_EQ(info.reason, "client disconnect");

  auto events = backend->drain_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get_if<BackendEvent::Disconnected>()->message, "Signed out");
}

// Server side of one exchange: the request, then whatever the test answers.
asio::awaitable<std::optional<protocol::Request>> read_request(quic::Stream& stream) {
  // Any failure to read a whole request becomes nullopt; handlers that need the path return at
  // that point without answering.
  auto request = co_await framing::read_frame<protocol::Request>(stream);
  if (!request) co_return std::nullopt;
  co_return std::move(*request);
}

// Both parameters are references, so the caller must keep the stream and the reply alive until
// this finishes. The handlers hold the reply in a local for that reason. Write failures are
// ignored, as the client may have given up already.
asio::awaitable<void> answer(quic::Stream& stream, const Response& reply) {
  (void)co_await framing::write_frame(stream, reply);
  (void)co_await stream.finish();
}

// A signed-in backend talking to `server`.
struct SignedIn : testing::SignedInBackend {
  using SignedInBackend::SignedInBackend;

  // Runs send_rpc in a backend task (optionally under a limit); the text of the outcome
  // arrives as an Error event so the test sees it the way operations report it.
  void exchange(protocol::Request request, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    // A fatal failure here returns from exchange only, and the calling test goes on to wait for
    // its events.
    ASSERT_TRUE(backend->spawn_with_connection(
        [request = std::move(request), limit](ConnectionHandle conn, TaskContext ctx) mutable -> asio::awaitable<void> {
          // The path is copied out first because the request is moved into send_rpc on the next
          // lines.
          std::optional<RemotePath> asked;
          if (auto* l = request.get_if<protocol::Request::ListDir>()) asked = l->path;
          auto rpc = send_rpc(std::move(conn), std::move(request));
          // Starts as the time-out error. When the limit passes, raced is empty, nothing
          // overwrites this value, and the test sees "error: timed out".
          Result<Response> outcome = Error("timed out");
          if (limit) {
            auto bounded = with_timeout(std::move(rpc), *limit);
            auto raced = co_await std::move(bounded);
            if (raced) outcome = std::move(*raced);
          } else {
            outcome = co_await std::move(rpc);
          }
          // ok() is checked before value(), so a failed exchange falls through to the Error branch
          // together with replies of other variants.
          if (auto* listing = outcome.ok() ? outcome.value().get_if<Response::DirListing>() : nullptr) {
            // tree_target carries the path asked for, so a test can match reply to request.
            auto listed = BackendEvent::DirListed{listing->canonical_path, listing->entries, asked};
            ctx.emit(std::move(listed));
          } else {
            auto failed = BackendEvent::Error{outcome_text(outcome, unexpected::RESPONSE)};
            ctx.emit(std::move(failed));
          }
        }));
  }

  std::vector<BackendEvent> events(std::size_t n) { return testing::collect_events(*backend, *repaint, n); }
};

// Flattens an event to one line for comparison. The prefix keeps a listing and an error with the
// same text apart.
std::string text_of(const BackendEvent& e) {
  if (auto* err = e.get_if<BackendEvent::Error>()) return "error: " + err->message;
  if (auto* listed = e.get_if<BackendEvent::DirListed>()) return "listed: " + listed->path.str();
  return "other";
}

protocol::Request list(std::string path) { return protocol::Request::ListDir{RemotePath(std::move(path)), true}; }

TEST(SendRpc, OutcomesOverQuic) {
  // The server's answer depends on the path asked for.
  testing::LoopbackServer server([](std::shared_ptr<quic::Stream> stream) -> asio::awaitable<void> {
    auto request = co_await read_request(*stream);
    if (!request) co_return;
    // get_if is dereferenced unchecked, so this handler can serve ListDir requests only, which is
    // what list() builds.
    auto path = request->get_if<protocol::Request::ListDir>()->path.str();
    if (path == "/ok") {
      auto reply = Response(Response::DirListing{"/ok", "/srv/ok", {}});
      co_await answer(*stream, reply);
    } else if (path == "/refused") {
      auto reply = Response(Response::Error{protocol::ErrorCode::PermissionDenied, "Permission denied"});
      co_await answer(*stream, reply);
    } else if (path == "/other") {
      auto reply = Response(Response::Ok{});
      co_await answer(*stream, reply);
    } else if (path == "/silent") {
      (void)co_await stream->finish();  // no reply at all
    } else if (path == "/garbage") {
      std::uint8_t junk[] = {0, 0, 0, 2, 0xff, 0xff};
      (void)co_await stream->write_all(junk);
      (void)co_await stream->finish();
    }
  });
  SignedIn client(server);
  struct Case {
    const char* path;
    std::string want;
  } cases[] = {
      {"/ok", "listed: /srv/ok"},
      {"/refused", "error: Permission denied"},
      {"/other", "error: unexpected response: Ok"},
      {"/silent", "error: unexpected eof"},
  };
  // The cases share one connection and run one at a time: each waits for its event before the next
  // starts, so the event collected belongs to this case.
  for (const auto& c : cases) {
    client.exchange(list(c.path));
    auto events = client.events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text_of(events[0]), c.want) << c.path;
  }
  // An undecodable reply is a frame failure: "serialization error: ..." with its cause.
  client.exchange(list("/garbage"));
  auto events = client.events(1);
  ASSERT_EQ(events.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the
  // decoder's own wording after it is left open.
  EXPECT_EQ(text_of(events[0]).rfind("error: serialization error: ", 0), 0u) << text_of(events[0]);

  // A request that cannot be encoded fails before anything is sent, by the same rule.
  client.exchange(list(std::string("/bad\xff")));
  events = client.events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_of(events[0]), "error: serialization error: path contains invalid UTF-8 characters");
}

TEST(SendRpc, RepliesAreMatchedByStreamNotByOrder) {
  // "/first" is answered only after "/second" has been answered.
  struct Gate {
    std::vector<std::string> answered;  // in the server's order
    bool second_answered = false;
    std::unique_ptr<asio::steady_timer> timer;
  };
  auto gate = std::make_shared<Gate>();
  auto server = std::make_unique<testing::LoopbackServer>([gate](std::shared_ptr<quic::Stream> stream) -> asio::awaitable<void> {
    auto request = co_await read_request(*stream);
    if (!request) co_return;
    auto path = request->get_if<protocol::Request::ListDir>()->path.str();
    // If "/second" has already been answered there is nothing to wait for, and no later cancel
    // would come to wake this task.
    if (path == "/first" && !gate->second_answered) {
      // The timer serves as a signal and is not meant to expire: cancel() makes the wait throw,
      // which wakes the task.
      gate->timer = std::make_unique<asio::steady_timer>(co_await asio::this_coro::executor, std::chrono::hours(1));
      try {
        co_await gate->timer->async_wait(asio::use_awaitable);
      } catch (const std::system_error&) {
        // cancelled by the second answer
      }
      gate->timer.reset();  // before the server's runtime goes
    }
    // Recorded before the answer is written. "/second" is therefore on the list before it can wake
    // "/first".
    gate->answered.push_back(path);
    auto reply = Response(Response::DirListing{path, path + "!", {}});
    co_await answer(*stream, reply);
    if (path == "/second") {
      // The flag is set and the timer cancelled without a suspension in between. A "/first" that
      // came earlier is woken, and one that comes later sees the flag and does not wait.
      gate->second_answered = true;
      if (gate->timer) gate->timer->cancel();
    }
  });
  SignedIn client(*server);
  client.exchange(list("/first"));
  client.exchange(list("/second"));
  auto events = client.events(2);
  ASSERT_EQ(events.size(), 2u);
  // A set, because the test checks which reply belongs to which request and not the order in which
  // the events reach the client.
  std::set<std::string> pairs;
  for (auto& e : events) {
    auto* listed = e.get_if<BackendEvent::DirListed>();
    ASSERT_NE(listed, nullptr) << text_of(e);
    pairs.insert(listed->tree_target->str() + " -> " + listed->path.str());
  }
  EXPECT_EQ(pairs, (std::set<std::string>{"/first -> /first!", "/second -> /second!"}));
  client.backend.reset();
  server.reset();  // its thread is joined: the record is complete
  EXPECT_EQ(gate->answered, (std::vector<std::string>{"/second", "/first"}));
}

TEST(SendRpc, TimeLimitAbandonsTheExchangeAndTheConnectionStaysUsable) {
  testing::LoopbackServer server([](std::shared_ptr<quic::Stream> stream) -> asio::awaitable<void> {
    auto request = co_await read_request(*stream);
    if (!request) co_return;
    if (request->get_if<protocol::Request::ListDir>()->path.str() == "/never") {
      asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
      // This task stays pending after the client has given up and lasts until the server's runtime
      // shuts down.
      co_await never.async_wait(asio::use_awaitable);  // holds the stream open, unanswered
      co_return;
    }
    auto reply = Response(Response::DirListing{"/after", "/after", {}});
    co_await answer(*stream, reply);
  });
  SignedIn client(server);
  client.exchange(list("/never"), std::chrono::milliseconds(50));
  auto events = client.events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_of(events[0]), "error: timed out");

  // Uses the same connection again, while the abandoned stream is still unanswered on the server.
  client.exchange(list("/after"));
  events = client.events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text_of(events[0]), "listed: /after");
}

TEST(SendRpc, AnExchangeCutBySignOutReportsItsOwnFailure) {
  // The promise can be set once only, so this server suits a single exchange; a second request
  // would make set_value throw.
  auto request_seen = std::make_shared<std::promise<void>>();
  testing::LoopbackServer server([request_seen](std::shared_ptr<quic::Stream> stream) -> asio::awaitable<void> {
    (void)co_await read_request(*stream);
    request_seen->set_value();
    asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await never.async_wait(asio::use_awaitable);
  });
  SignedIn client(server);
  client.exchange(list("/slow"));
  // Waits until the request has reached the server, so the sign-out cuts an exchange that is
  // waiting for its reply and not one that has yet to start.
  ASSERT_EQ(request_seen->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  client.backend->disconnect(true);
  auto events = client.events(2);
  ASSERT_EQ(events.size(), 2u);
  // Collected in a set because the two events may arrive in either order.
  std::set<std::string> seen;
  for (auto& e : events) {
    if (auto* d = e.get_if<BackendEvent::Disconnected>()) seen.insert("disconnected: " + d->message);
    if (auto* err = e.get_if<BackendEvent::Error>()) {
      seen.insert("error");
      // The close reason given by the sign-out must appear in the exchange's own error text.
      EXPECT_NE(err->message.find("client disconnect"), std::string::npos) << err->message;
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"disconnected: Signed out", "error"}));
}

TEST(RemoteBackendQuic, WatchIsReplacedStoppedAndLeftAloneWhileSignedOut) {
  testing::LoopbackServer server([](std::shared_ptr<quic::Stream>) -> asio::awaitable<void> { co_return; });
  SignedIn client(server);
  auto& backend = *client.backend;

  // A watch that waits until it is aborted, then says so through its promise.
  struct Watch {
    std::promise<void> ended;
    // Must stay below the promise: members are initialised in the order they are declared, and
    // this one is made from ended.
    std::future<void> f = ended.get_future();
  };
  // The task keeps a reference to w, so a Watch must outlive the task it was started with. Waiting
  // on ended() makes sure of that.
  auto start = [&](Watch& w) {
    return backend.start_watch([&w](ConnectionHandle, TaskContext) -> asio::awaitable<void> {
      // The destructor fires as the coroutine's frame unwinds, so the promise is set by an abort
      // without any code after the wait having to run.
      struct OnEnd {
        std::promise<void>& p;
        ~OnEnd() { p.set_value(); }
      } on_end{w.ended};
      asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
      co_await forever.async_wait(asio::use_awaitable);
    });
  };
  auto ended = [](Watch& w) { return w.f.wait_for(std::chrono::seconds(20)) == std::future_status::ready; };

  Watch first, second, third;
  ASSERT_TRUE(start(first));
  // No stop_watch before this: starting the second watch is what has to end the first.
  ASSERT_TRUE(start(second));
  EXPECT_TRUE(ended(first));  // replaced
  backend.stop_watch();
  EXPECT_TRUE(ended(second));

  ASSERT_TRUE(start(third));
  // Signing out ends the running watch too, and with false it leaves no Disconnected event in the
  // queue.
  backend.disconnect(false);
  EXPECT_TRUE(ended(third));
  EXPECT_TRUE(backend.drain_events().empty());

  Watch never;
  EXPECT_FALSE(start(never));  // signed out: nothing starts
}

}  // namespace
}  // namespace orvexa::net
