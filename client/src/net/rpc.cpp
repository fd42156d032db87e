#include "net/rpc.hpp"

// g++ 12 takes asio's aligned coroutine-frame allocation and its matching release for a
// mismatch once the frame functions are inlined here (the frame templates included).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "framing/frame.hpp"
#include "net/sign_in.hpp"
#include "protocol/debug.hpp"
#include "quic/quic.hpp"

namespace orvexa::net {

namespace {

// An encoded request, overwritten before it is freed: a sign-in frame holds a password.
// The stream is lent the frame rather than given a copy, so the last one to let go of it
// (the stream, once the peer has acknowledged it) wipes it.
struct WipedFrame {
  framing::FrameBytes bytes;
  explicit WipedFrame(framing::FrameBytes b) : bytes(std::move(b)) {}
  WipedFrame(const WipedFrame&) = delete;
  WipedFrame& operator=(const WipedFrame&) = delete;
  ~WipedFrame() {
    if (bytes.data) wipe_bytes({bytes.data.get(), bytes.size});
  }
};

}  // namespace

void wipe_request_secrets(protocol::Request& request) noexcept {
  if (auto* login = request.get_if<protocol::Request::Login>()) wipe_secret(login->password);
  if (auto* enroll = request.get_if<protocol::Request::EnrollClient>()) wipe_secret(enroll->password);
}

asio::awaitable<Result<protocol::Response>> finish_and_read_reply(quic::Stream& stream) {
  Status finished = co_await stream.finish();
  framing::FrameResult<protocol::Response> reply = co_await framing::read_frame<protocol::Response>(stream);
  // A peer that answered and stopped reading before our end arrived can fail the finish;
  // a reply that came whole still stands.
  if (reply) co_return std::move(reply).value();
  if (!finished) co_return std::move(finished).error();
  co_return reply.error().to_error();
}

asio::awaitable<Result<protocol::Response>> send_rpc(ConnectionHandle conn, protocol::Request request) {
  const SecretsWipedOnExit wiped(request);
  auto opened = co_await conn->open_stream();
  if (!opened) co_return std::move(opened).error();
  std::shared_ptr<quic::Stream> stream = std::move(*opened);

  framing::FrameResult<framing::FrameBytes> encoded = framing::encode_frame(request);
  // Keep a password no longer than needed.
  wipe_request_secrets(request);
  if (!encoded) co_return encoded.error().to_error();
  auto frame = std::make_shared<const WipedFrame>(std::move(*encoded));
  const std::span<const std::uint8_t> frame_bytes = frame->bytes.bytes();
  framing::FrameStatus written = co_await framing::write_frame_shared(*stream, std::move(frame), frame_bytes);
  if (!written) co_return written.error().to_error();
  // The request is all this client ever sends on the stream.
  auto exchange = finish_and_read_reply(*stream);
  co_return co_await std::move(exchange);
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
