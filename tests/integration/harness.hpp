#pragma once
// The integration harness: the test server peer in-process on an ephemeral loopback port,
// serving a temporary folder, with a temporary client configuration folder installed for
// the certificate-folder look-ups; a RemoteBackend whose events a test waits for with a
// deadline; and the steps of a whole first sign-in.
//
//   integration::Harness h;                       // server up, user alice
//   integration::Client c;                        // a backend
//   auto ok = h.sign_in(c);                       // probe, trust, enroll, sign in
//   ... c.backend->list_dir(...); auto listed = c.next<BackendEvent::DirListed>(); ...

#include "net/remote_backend.hpp"
#include "net/sign_in_limits.hpp"
#include "recording_repaint.hpp"
#include "scratch_dir.hpp"
#include "server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::integration {

using net::BackendEvent;

inline constexpr std::chrono::seconds kEventDeadline{20};

// A backend and the wait for its events. The deadline only stops a broken test; events
// are awaited through the repaint each send requests, never by sleeping.
class Client {
 public:
  explicit Client(net::SignInTimeouts timeouts = {});
  ~Client();

  std::unique_ptr<net::RemoteBackend> backend;

  // The next event, oldest first; none when nothing arrived before the deadline.
  std::optional<BackendEvent> next_event(std::chrono::milliseconds deadline = kEventDeadline);

  // The next event, which must be a T; a test failure (and a default T) otherwise.
  template <typename T>
  T next(std::chrono::milliseconds deadline = kEventDeadline) {
    auto event = next_event(deadline);
    if (!event) {
      ADD_FAILURE() << "no event arrived";
      return T{};
    }
    if (auto* wanted = event->get_if<T>()) return std::move(*wanted);
    ADD_FAILURE() << "another event arrived: " << describe(*event);
    return T{};
  }

  // Everything queued right now, without waiting.
  std::vector<BackendEvent> drain_now();

  static std::string describe(const BackendEvent& event);

 private:
  // Wakes a waiting test each time the backend asks for a repaint (once per event sent).
  std::shared_ptr<test_support::RecordingRepaint> wakeup_;
  std::deque<BackendEvent> pending_;
};

struct HarnessOptions {
  std::vector<std::string> users = {"alice:correct horse battery"};
  test_server::LockoutPolicy lockout{3, std::chrono::seconds(300)};
  bool ipv6 = false;  // listen on ::1 instead of 127.0.0.1
};

// One Harness per test: it installs the process-wide folder look-ups of the tls module.
class Harness {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "correct horse battery";

  explicit Harness(HarnessOptions options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  test_server::TestServer& server() { return *server_; }
  // "127.0.0.1" (or "::1").
  std::string host() const;
  // "127.0.0.1:PORT" (or "[::1]:PORT"), as a user types it.
  std::string address() const;
  std::uint16_t port() const;
  // "quic://" and the address, as the backend displays it.
  std::string display_address() const;

  const std::filesystem::path& served_folder() const { return served_.path(); }
  const std::filesystem::path& config_folder() const { return config_.path(); }
  // The per-server certificate folder the client uses for the host.
  std::filesystem::path client_certs_dir() const;
  // The "SHA256:..." fingerprint of the server's certificate, read from its files.
  std::string server_fingerprint() const;

  // Stops the server and starts another on the same folders (a new port). With
  // `new_certificates`, its CA and certificate are made afresh, as after a reinstall.
  void restart_server(bool new_certificates);
  // Stops the server as a SIGTERM does: it closes every connection ("test server stopping").
  void stop_server();
  // Starts it again after stop_server, on the same folders, certificates and port.
  void start_server_again();

  // Login, FingerprintPrompt, enroll_and_login and the LoginSucceeded that follows; at
  // `address` when given (a relay in front of the server), else at address().
  BackendEvent::LoginSucceeded sign_in(Client& client, std::optional<std::string> address = std::nullopt);
  // A login with the given password (the folder must already hold a bundle).
  void login(Client& client, const std::string& password);
  void login(Client& client) { login(client, kPassword); }

  // How the server saw its connections end, waiting until `count` have.
  std::vector<quic::CloseInfo> wait_closed(std::size_t count);

 private:
  void start_server(std::uint16_t port);

  HarnessOptions options_;
  std::uint16_t port_ = 0;
  test_support::ScratchDir served_;
  test_support::ScratchDir state_;
  test_support::ScratchDir config_;
  std::unique_ptr<test_server::TestServer> server_;
};

// A UDP socket on loopback that never answers: a server that does not reply.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  std::string address() const;  // "127.0.0.1:PORT"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A relay on loopback in front of the test server, on a thread of its own: the path to
// the server, which can die without a word and come back.
class ServerRelay {
 public:
  explicit ServerRelay(std::uint16_t server_port);
  ~ServerRelay();
  std::string address() const;  // "127.0.0.1:PORT"
  void go_silent();
  void speak_again();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A bare QUIC server on the test server's certificates that records the raw bytes of
// each request stream and answers with fixed bytes: checks what travels on the wire,
// independently of the shared codec. Without a reply it reads the request and then stays
// silent, holding the stream open, until the client drops the connection.
class RecordingPeer {
 public:
  RecordingPeer(const std::filesystem::path& server_certs, std::optional<std::vector<std::uint8_t>> reply);
  ~RecordingPeer();
  std::string address() const;
  // The bytes of the first request stream, up to the client's finish (waits for them).
  std::vector<std::uint8_t> first_request();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvexa::integration
