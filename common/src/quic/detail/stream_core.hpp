#pragma once
// Internal to the QUIC module: the state of one stream, owned by its connection and used
// on the endpoint's strand only.

#include "error/error.hpp"
#include "quic/detail/async_op.hpp"
#include "quic/detail/byte_queue.hpp"
#include "quic/detail/send_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace orvexa::quic::detail {

class StreamCore {
 public:
  StreamCore(std::int64_t id, bool local) : id(id), local(local) {}

  const std::int64_t id;
  const bool local;  // opened by us
  bool handle_alive = false;
  bool closed = false;  // ngtcp2 has forgotten the stream

  // Receive side.
  ByteQueue rx;
  bool rx_fin = false;
  std::optional<std::uint64_t> rx_reset;
  bool rx_stopped = false;
  std::uint64_t rx_consumed = 0;   // bytes handed to the application (or given back)
  std::uint64_t credit_pending = 0;  // consumed bytes not yet returned as stream credit
  bool credit_queued = false;
  OpPtr<std::size_t> reader;
  std::span<std::uint8_t> reader_buf;
  std::size_t reader_filled = 0;  // bytes already copied into reader_buf
  bool reader_queued = false;     // completes once the library call returns

  // Ends a parked read: the bytes it already holds come first, `otherwise` when none.
  void end_read(Result<std::size_t> otherwise) {
    if (!pending(reader)) return;
    auto op = std::move(reader);
    if (reader_filled > 0)
      op->complete(reader_filled);
    else
      op->complete(std::move(otherwise));
  }

  // Send side: tx holds bytes [tx_acked, tx_acked + tx.size()).
  SendBuffer tx;
  std::uint64_t tx_acked = 0;
  std::uint64_t tx_sent = 0;
  bool fin_requested = false;
  bool fin_sent = false;
  bool tx_reset = false;
  std::optional<std::uint64_t> peer_stop;  // the peer's STOP_SENDING code, once known
  bool write_shut = false;                 // ngtcp2 refuses more data (peer STOP_SENDING)
  bool in_send_queue = false;
  bool flow_blocked = false;
  OpPtr<Unit> writer;
  std::span<const std::uint8_t> writer_rest;
  std::shared_ptr<const void> writer_owner;  // set when writer_rest is lent, not to be copied

  // Completes the parked write; a lent buffer is held from here on only by what tx took.
  void end_write(Result<Unit> outcome) {
    writer_rest = {};
    writer_owner.reset();
    if (!pending(writer)) return;
    auto op = std::move(writer);
    op->complete(std::move(outcome));
  }

  std::uint64_t tx_end() const { return tx_acked + tx.size(); }
  bool has_unsent() const { return tx_sent < tx_end() || (fin_requested && !fin_sent); }
};

}  // namespace orvexa::quic::detail
