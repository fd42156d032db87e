/*
 * Checks the wording of lost_connection_text for different ways a QUIC connection can end. Each
 * table row builds a quic::CloseInfo through close and pairs it with the text wanted, or with
 * nullopt where the user must be told nothing. The rows share no state, so their order does not
 * matter.
 */
#include "net/connection_loss.hpp"

#include <gtest/gtest.h>

#include "quic/quic.hpp"

namespace orvexa::net {
namespace {

using Kind = quic::CloseInfo::Kind;

// reason and error are separate inputs. The text wanted for a peer's close repeats the bare
// reason, while the protocol failure has an empty reason and its text repeats the error sentence.
quic::CloseInfo close(Kind kind, std::uint64_t code, std::string reason, std::string error) {
  quic::CloseInfo info;
  info.kind = kind;
  info.code = code;
  info.reason = std::move(reason);
  info.error = Error(std::move(error));
  return info;
}

TEST(LostConnectionText, SaysWhyOnceAndNothingForOurOwnClose) {
  struct Case {
    const char* name;
    quic::CloseInfo info;
    // nullopt means no message, which is not the same as an empty string; only our own close
    // expects it.
    std::optional<std::string> text;
  } cases[] = {
      {"our own close", close(Kind::Local, 0, "client disconnect", "connection closed (code 0: client disconnect)"),
       std::nullopt},
      {"the server stopping",
       close(Kind::PeerApplication, 0, "test server stopping",
             "connection closed by peer (code 0: test server stopping)"),
       "Connection lost: closed by the server (test server stopping)"},
      {"the server closing with a code of its own",
       close(Kind::PeerApplication, 7, "bye", "connection closed by peer (code 7: bye)"),
       "Connection lost: closed by the server (code 7: bye)"},
      {"the server closing without a word", close(Kind::PeerApplication, 0, "", "connection closed by peer (code 0)"),
       "Connection lost: closed by the server"},
      {"the server's transport giving up",
       close(Kind::PeerTransport, 0xa, "bad frame", "connection closed by peer with transport error 0xa: bad frame"),
       "Connection lost: closed by the server (transport error 0xa: bad frame)"},
      {"silence for the idle time-out",
       close(Kind::IdleTimeout, 0, "", "connection lost: idle time-out (120000 ms without a packet from the peer)"),
       "Connection lost: the server stopped answering (idle time-out)"},
      {"a stateless reset",
       close(Kind::StatelessReset, 0, "", "connection reset by the peer (it no longer knows the connection)"),
       "Connection lost: the server no longer knows this connection (stateless reset)"},
      {"a protocol failure", close(Kind::Failure, 0, "", "QUIC protocol failure: ERR_PROTO"),
       "Connection lost: QUIC protocol failure: ERR_PROTO"},
  };
  // Code 0 with a reason shows the reason alone, while code 7 shows "code 7: bye".
  for (const auto& c : cases) {
    EXPECT_EQ(lost_connection_text(c.info), c.text) << c.name;
  }
}

}  // namespace
}  // namespace orvexa::net
