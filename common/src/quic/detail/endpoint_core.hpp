#pragma once
// Internal to the QUIC module: one UDP socket and the connections on it. Receives in
// batches, routes datagrams by connection ID, and hands what the connections write to its
// send queue. Used on its strand only, apart from the getters marked otherwise.

#include "quic/detail/addr.hpp"
#include "quic/detail/async_op.hpp"
#include "quic/detail/send_queue.hpp"
#include "quic/quic.hpp"
#include "quic/udp_io.hpp"
#include "tls/quic_config.hpp"

#include <asio/ip/udp.hpp>
#include <ngtcp2/ngtcp2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvexa::quic::detail {

class ConnCore;

class EndpointCore : public std::enable_shared_from_this<EndpointCore> {
 public:
  EndpointCore(asio::ip::udp::socket socket, EndpointOptions opts, std::optional<tls::QuicServerConfig> server);

  Strand strand() const { return strand_; }
  const asio::ip::udp::endpoint& local() const { return local_; }
  const EndpointOptions& options() const { return opts_; }
  // Readable from any thread.
  bool gso() const { return gso_; }
  bool gro() const { return gro_; }

  void start();

  void connect(asio::ip::udp::endpoint remote, std::string server_name, tls::QuicClientConfig config,
               OpPtr<std::shared_ptr<ConnCore>> op);
  void accept(OpPtr<std::shared_ptr<ConnCore>> op);
  // A server connection finished its handshake.
  void on_accepted(std::shared_ptr<ConnCore> c);
  // While any connect waits for its handshake, the socket reports datagrams the path
  // refused, and the connection they were meant for fails at once (ConnCore::on_refused).
  // Afterwards reports stay off, as a refusal then is a stray one.
  void watch_refusals();
  void unwatch_refusals();
  void close(std::uint64_t code, std::string reason);

  void register_cid(const ngtcp2_cid& cid, const std::shared_ptr<ConnCore>& c);
  void unregister_cid(const ngtcp2_cid& cid);
  void register_conn(const std::shared_ptr<ConnCore>& c);
  void unregister_conn(ConnCore* c);

  // SendQueue::kRegion bytes to write packets into, or nullptr while the send queue is
  // full; then tx_send() them from the start of the region on, in order.
  std::uint8_t* tx_reserve() { return tx_->reserve(); }
  void tx_send(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
    tx_->send(to, data, len, segment);
  }
  // Sends datagrams that live elsewhere.
  void send(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
    tx_->send_copy(to, data, len, segment);
  }
  // The send queue is full: a connection should stop producing until it is flushed again.
  bool send_blocked() { return tx_->full(); }
  // Flushes `c` again once the send queue has room.
  void want_write(std::shared_ptr<ConnCore> c);

 private:
  static std::string key(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

  // Whether a receive follows a wake-up of the socket or the previous batch.
  enum class Turn { AfterWake, AfterBatch };

  void on_writable();
  void wait_readable();
  void drain(Turn turn);
  void take_refusals();
  std::vector<std::shared_ptr<ConnCore>> connections() const;
  void finish_batch();
  void datagram(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts);

  Strand strand_;
  asio::ip::udp::socket socket_;
  EndpointOptions opts_;
  std::optional<tls::QuicServerConfig> server_cfg_;
  asio::ip::udp::endpoint local_;
  udp::Caps caps_;
  std::atomic<bool> gso_{false}, gro_{false};
  bool closed_ = false;
  std::size_t refusal_watchers_ = 0;
  std::string close_text_ = "endpoint closed";

  std::unordered_map<std::string, std::shared_ptr<ConnCore>> by_cid_;
  std::deque<std::shared_ptr<ConnCore>> accept_queue_;
  OpPtr<std::shared_ptr<ConnCore>> accept_op_;

  std::vector<std::uint8_t> rx_storage_;
  std::vector<udp::RecvSlot> slots_;
  std::vector<std::shared_ptr<ConnCore>> touched_;
  std::vector<std::shared_ptr<ConnCore>> want_write_;
  udp::Caps send_caps_;  // the send queue's own copy: a failed segmented send changes it
  // Last, so it stops (and its thread is done with the socket) before the socket goes.
  std::unique_ptr<SendQueue> tx_;
};

}  // namespace orvexa::quic::detail
