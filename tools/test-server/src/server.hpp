#pragma once
// The test server peer over real QUIC: accepts connections and their streams, reads one
// request per stream and hands it to its handler.
//
//   ServerOptions options;
//   options.served_folder = dir;
//   options.state_folder = state;
//   (void)options.users.add("alice:secret");
//   auto server = TestServer::start(std::move(options));   // an ephemeral loopback port
//   ... connect to 127.0.0.1:(*server)->port() ...
//
// Integration tests run it in-process; the orvexa-test-server program wraps it.

#include "context.hpp"
#include "error/error.hpp"
#include "misbehaviour.hpp"
#include "quic/quic.hpp"
#include "users.hpp"

#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvexa::test_server {

struct ServerOptions {
  std::filesystem::path served_folder;
  // Holds "certs" (the CA and server certificate, made on first start when missing) and
  // "trash" (where deleted items go).
  std::filesystem::path state_folder;
  UserTable users;
  LockoutPolicy lockout;
  SteadyClock clock = &std::chrono::steady_clock::now;
  asio::ip::udp::endpoint listen{asio::ip::make_address_v4("127.0.0.1"), 0};
  // Names a new server certificate is issued for (IP addresses or DNS names).
  std::vector<std::string> certificate_names;  // empty: the test PKI's loopback names
  std::string hostname;                        // empty: this machine's host name
  unsigned threads = 1;
};

class TestServer {
 public:
  // Prepares the state folder, binds the socket and starts serving on threads of its own.
  static Result<std::unique_ptr<TestServer>> start(ServerOptions options);
  // Stops serving: closes every connection and joins the threads.
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  asio::ip::udp::endpoint endpoint() const;
  std::uint16_t port() const { return endpoint().port(); }
  // The folder with ca.crt, ca.key, server.crt and server.key.
  std::filesystem::path certs_dir() const;
  std::filesystem::path served_folder() const;

  // For tests: makes the server answer a request kind wrongly (see Misbehaviour).
  Misbehaviour& misbehaviour();

  // Folder watches that hold a kernel watch right now; a test waits for a number.
  const WatchCounter& active_watches() const;

  // How each finished connection ended, in order.
  std::vector<quic::CloseInfo> closed_connections() const;
  // Waits until at least `count` connections have ended, or `timeout` passed; returns
  // whether they had.
  bool wait_for_closed_connections(std::size_t count, std::chrono::milliseconds timeout) const;
  std::size_t accepted_connections() const;

 private:
  struct Impl;
  explicit TestServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvexa::test_server
