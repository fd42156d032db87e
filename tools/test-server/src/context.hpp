#pragma once
// What every handler works with: the server's shared state and the state of the one
// connection a request arrived on.

#include "error/error.hpp"
#include "jail.hpp"
#include "misbehaviour.hpp"
#include "users.hpp"

#include <asio/thread_pool.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::test_server {

struct IssuedCertificate {
  std::string ca_cert_pem;
  std::string client_cert_pem;
  std::string client_key_pem;
};

// Issues a client certificate for a user who enrolled with a valid password.
using CertificateIssuer = std::function<Result<IssuedCertificate>(std::string_view username)>;

inline constexpr std::string_view kServerVersion = "0.1.0";

// How many folder watches hold a kernel watch right now, so a test can see a client's
// abandoned watch really end on the server.
class WatchCounter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  void remove() {
    std::lock_guard lock(mutex_);
    --count_;
    changed_.notify_all();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Waits until exactly `n` watches are active, or `timeout` passed; returns whether they were.
  bool wait_for(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ == n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::size_t count_ = 0;
};

struct ServerContext {
  ServerContext(Jail jail_in, std::filesystem::path trash, UserTable users_in, LockoutPolicy policy,
                SteadyClock clock = &std::chrono::steady_clock::now)
      : jail(std::move(jail_in)),
        trash_dir(std::move(trash)),
        users(std::move(users_in)),
        limiter(policy, std::move(clock)) {}

  Jail jail;
  std::filesystem::path trash_dir;  // outside the served folder, created on first use
  UserTable users;
  LoginLimiter limiter;
  CertificateIssuer issue_certificate;
  std::string hostname = "orvexa-test-server";
  Misbehaviour misbehaviour;
  WatchCounter active_watches;
  // Reads the next chunk of a served file while the current one is sent; none reads
  // inline, one chunk after the other.
  asio::thread_pool* file_pool = nullptr;
};

// One connection: whether its client certificate was verified, and who signed in on it.
// Streams of one connection are served concurrently, hence the lock.
class Session {
 public:
  explicit Session(bool client_cert_verified) : client_cert_verified_(client_cert_verified) {}

  bool client_cert_verified() const { return client_cert_verified_; }
  std::optional<std::string> user() const {
    std::lock_guard lock(mutex_);
    return user_;
  }
  void sign_in(std::string user) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
  }

 private:
  const bool client_cert_verified_;
  mutable std::mutex mutex_;
  std::optional<std::string> user_;
};

}  // namespace orvexa::test_server
