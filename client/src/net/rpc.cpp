#include "net/rpc.hpp"

// g++ 12 takes asio's aligned coroutine-frame allocation and its matching release for a
// mismatch once the frame functions are inlined here (the frame templates included).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "framing/frame.hpp"
#include "protocol/debug.hpp"
#include "quic/quic.hpp"

namespace orvexa::net {

asio::awaitable<Result<protocol::Response>> send_rpc(ConnectionHandle conn, protocol::Request request) {
  auto opened = co_await conn->open_stream();
  if (!opened) co_return std::move(opened).error();
  std::shared_ptr<quic::Stream> stream = std::move(*opened);

  framing::FrameStatus written = co_await framing::write_frame(*stream, request);
  // A sign-in request carries a password: keep it no longer than needed.
  request = protocol::Request{};
  if (!written) co_return written.error().to_error();
  // The request is all this client ever sends on the stream.
  Status finished = co_await stream->finish();
  if (!finished) co_return std::move(finished).error();

  framing::FrameResult<protocol::Response> reply = co_await framing::read_frame<protocol::Response>(*stream);
  if (!reply) co_return reply.error().to_error();
  co_return std::move(reply).value();
}

std::string unexpected_text(std::string_view prefix, const protocol::Response& reply) {
  std::string text(prefix);
  text += protocol::debug_text(reply);
  return text;
}

std::string outcome_text(const Result<protocol::Response>& outcome, std::string_view unexpected_prefix) {
  if (!outcome.ok()) return outcome.error().full();
  if (auto* refused = outcome.value().get_if<protocol::Response::Error>()) return refused->message;
  return unexpected_text(unexpected_prefix, outcome.value());
}

}  // namespace orvexa::net
