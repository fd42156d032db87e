// The ngtcp2 callbacks: they only record what happened; the work is done after the library
// call returns (ConnCore::process_pending), and completions are posted.

#include "quic/detail/connection_core.hpp"
#include "quic/detail/endpoint_core.hpp"

#include <fmt/format.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <algorithm>
#include <cstring>

namespace orvexa::quic::detail {

// ud is the ConnCore passed to ngtcp2 when the connection was created. A non-zero return makes the
// running ngtcp2 call fail.
struct Callbacks {
  static ConnCore* self(void* ud) { return static_cast<ConnCore*>(ud); }

  static void rand(std::uint8_t* dest, std::size_t len, const ngtcp2_rand_ctx*) { random_bytes(dest, len); }

  // The id is registered with the endpoint at once, not deferred, since the peer may address
  // packets to it as soon as ngtcp2 has announced it.
  static int get_new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t cidlen,
                                   void* ud) {
    if (!random_bytes(cid->data, cidlen)) return NGTCP2_ERR_CALLBACK_FAILURE;
    cid->datalen = cidlen;
    if (!random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN)) return NGTCP2_ERR_CALLBACK_FAILURE;
    auto* c = self(ud);
    c->ep_->register_cid(*cid, c->shared_from_this());
    return 0;
  }

  static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* ud) {
    self(ud)->ep_->unregister_cid(*cid);
    return 0;
  }

  // On an ALPN mismatch the text stays in handshake_failure_, from where handle_liberr passes it
  // to close_reason, which picks TLS alert 120. On success only a flag is set; process_pending
  // then hands a server connection to the endpoint, while a client's connect goes on waiting for
  // the confirmation.
  static int handshake_completed(ngtcp2_conn*, void* ud) {
    auto* c = self(ud);
    if (!c->tls_.selected_alpn_is(c->alpn_)) {
      c->handshake_failure_ = fmt::format("ALPN mismatch: the peer does not speak {}", c->alpn_);
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    c->handshake_done_ = true;
    return 0;
  }

  static int handshake_confirmed(ngtcp2_conn*, void* ud) {
    self(ud)->handshake_confirmed_ = true;
    return 0;
  }

  static int recv_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* data,
                              std::size_t len, void* ud, void*) {
    auto* c = self(ud);
    auto s = c->find_stream(id);
    if (!s) return 0;
    std::size_t used = 0;
    if (s->rx_stopped || s->rx_reset) {
      // Dropped bytes still used up flow-control window. Without this credit the connection window
      // would shrink for good with data nobody reads.
      c->give_back_rx(*s, len);
    } else {
      // Straight into a waiting reader's buffer, filled across the packets of a batch;
      // the queue only takes what does not fit.
      if (pending(s->reader) && s->rx.empty() && len > 0) {
        // Only done while rx is empty, or new bytes would overtake queued ones. With a buffer of
        // 1000 bytes, 900 of them filled, a packet of 300 puts 100 here and 200 in rx. A full
        // buffer gives used = 0 and the whole packet is queued.
        used = std::min(len, s->reader_buf.size() - s->reader_filled);
        std::memcpy(s->reader_buf.data() + s->reader_filled, data, used);
        s->reader_filled += used;
        c->give_back_rx(*s, used);
        // The flag keeps the stream in the list once however many packets add to the buffer, so
        // process_pending completes the read a single time for the batch.
        if (!s->reader_queued) {
          s->reader_queued = true;
          c->deferred_.ready_readers.push_back(s);
        }
      }
      if (len > used) s->rx.push(data + used, len - used);
    }
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) {
      s->rx_fin = true;
      s->end_read(std::size_t{0});
    }
    return 0;
  }

  static int acked_stream_data_offset(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t len, void* ud,
                                      void*) {
    auto* c = self(ud);
    auto s = c->find_stream(id);
    if (!s) return 0;
    // tx begins at stream offset tx_acked, and its bytes stay until acknowledged because ngtcp2
    // may send them again. With tx_acked 3000, offset 3000 and len 2000, upto is 5000 and 2000
    // bytes are dropped. An acknowledgement that does not pass tx_acked changes nothing.
    std::uint64_t upto = offset + len;
    if (upto > s->tx_acked) {
      s->tx.drop(static_cast<std::size_t>(upto - s->tx_acked));
      s->tx_acked = upto;
      if (pending(s->writer)) c->deferred_.wake_writers.push_back(s);
    }
    return 0;
  }

  static int stream_open(ngtcp2_conn*, std::int64_t id, void* ud) {
    auto* c = self(ud);
    auto s = std::make_shared<StreamCore>(id, false);
    c->streams_[id] = s;
    // Bit 0x2 of a QUIC stream id marks a unidirectional stream, such as id 2 or 3. The stream is
    // already in streams_, where process_pending looks it up to shut its read side, and it never
    // reaches incoming_.
    if (id & 0x2) {
      // We never use unidirectional streams: refuse their data.
      c->deferred_.refuse_uni.push_back(id);
      return 0;
    }
    s->handle_alive = true;  // until the accept that hands it out drops it
    c->incoming_.push_back(std::move(s));
    return 0;
  }

  // closed and peer_stop are set before the pending operations end, because stream_error builds
  // the writer's message from them. The map entry itself stays until process_pending has dealt
  // with the other deferred work.
  static int stream_close(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t code, void* ud, void*) {
    auto* c = self(ud);
    if (auto s = c->find_stream(id)) {
      s->closed = true;
      // Our send side still open means the peer's STOP_SENDING ended it.
      if (!s->fin_requested && !s->tx_reset && !s->peer_stop)
        s->peer_stop = (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) ? code : 0;
      // Each stream the peer opened frees one slot of its kind when it closes; otherwise the peer
      // could open no more once the initial stream limits were used up.
      if (!s->local) (id & 0x2 ? c->deferred_.uni_credit : c->deferred_.bidi_credit) += 1;
      // A reader that has taken all data up to the FIN sees the end of the stream; any other gets
      // an error.
      if (s->rx_fin && s->rx.empty())
        s->end_read(std::size_t{0});
      else
        s->end_read(c->stream_error(*s, false));
      s->end_write(c->stream_error(*s, true));
    }
    c->deferred_.closed_streams.push_back(id);
    return 0;
  }

  // The credit covers both the bytes cleared from rx and those that never arrived: with final_size
  // 10000 and rx_consumed 6000, 4000 go back.
  static int stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t final_size, std::uint64_t code, void* ud, void*) {
    auto* c = self(ud);
    auto s = c->find_stream(id);
    if (!s) return 0;
    s->rx_reset = code;
    s->rx.clear();
    // The peer counts final_size against the connection window: return what we never
    // handed to the application.
    if (final_size > s->rx_consumed) c->give_back_rx(*s, final_size - s->rx_consumed);
    s->end_read(c->stream_error(*s, false));
    return 0;
  }

  static int extend_max_local_streams_bidi(ngtcp2_conn*, std::uint64_t, void* ud) {
    self(ud)->open_ready_ = true;
    return 0;
  }

  // Clearing flow_blocked here queues the stream once even if its window grows several times
  // before process_pending sends again.
  static int extend_max_stream_data(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* ud, void*) {
    auto* c = self(ud);
    if (auto s = c->find_stream(id); s && s->flow_blocked) {
      s->flow_blocked = false;
      c->deferred_.unblocked.push_back(std::move(s));
    }
    return 0;
  }

  // The flag makes close_reason report a stateless reset rather than an ordinary close by the
  // peer.
  static int recv_stateless_reset(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* ud) {
    self(ud)->stateless_reset_ = true;
    return 0;
  }
};

// The handshake and packet protection go to ngtcp2's crypto helpers, which reach the TLS session
// through the handle set after the connection is created. Only a server derives keys from a
// client's first packet, and only a client can receive a Retry. Entries not set here stay null.
ngtcp2_callbacks ConnCore::callbacks(bool server) {
  ngtcp2_callbacks cb{};
  if (server) {
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  } else {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = Callbacks::rand;
  cb.get_new_connection_id = Callbacks::get_new_connection_id;
  cb.remove_connection_id = Callbacks::remove_connection_id;
  cb.handshake_completed = Callbacks::handshake_completed;
  cb.handshake_confirmed = Callbacks::handshake_confirmed;
  cb.recv_stream_data = Callbacks::recv_stream_data;
  cb.acked_stream_data_offset = Callbacks::acked_stream_data_offset;
  cb.stream_open = Callbacks::stream_open;
  cb.stream_close = Callbacks::stream_close;
  cb.stream_reset = Callbacks::stream_reset;
  cb.extend_max_local_streams_bidi = Callbacks::extend_max_local_streams_bidi;
  cb.extend_max_stream_data = Callbacks::extend_max_stream_data;
  cb.recv_stateless_reset = Callbacks::recv_stateless_reset;
  return cb;
}

}  // namespace orvexa::quic::detail
