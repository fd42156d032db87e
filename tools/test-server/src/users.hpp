#pragma once
// Accounts the test server accepts and the limit on failed sign-ins.

#include "error/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::test_server {

// User names and passwords given on the command line or in a file; none is built in.
class UserTable {
 public:
  // "NAME:PASSWORD"; the password is everything after the first ':' and may be empty.
  Status add(std::string_view name_and_password);
  // One "NAME:PASSWORD" per line; blank lines and lines starting with '#' are skipped.
  Status load_file(const std::filesystem::path& file);

  bool empty() const { return passwords_.empty(); }
  // Whether `password` is the user's; takes the same time whatever the password's content.
  bool check(std::string_view user, std::string_view password) const;

 private:
  std::map<std::string, std::string, std::less<>> passwords_;
};

struct LockoutPolicy {
  std::uint32_t max_attempts = 5;         // failures in a row that lock the account
  std::chrono::seconds lockout{300};      // how long a lockout lasts
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Counts failed sign-ins per user name (known or not, so that a probe learns nothing
// about which names exist) and locks a name out after too many.
class LoginLimiter {
 public:
  explicit LoginLimiter(LockoutPolicy policy, SteadyClock clock = &std::chrono::steady_clock::now);

  // Seconds until the name may try again (rounded up), or nothing when it may try now.
  std::optional<std::uint64_t> locked_for(std::string_view user);

  struct Failure {
    std::uint32_t attempts_remaining = 0;
    std::optional<std::uint64_t> retry_after_secs;  // set when this failure locked the name
  };
  Failure record_failure(std::string_view user);
  void record_success(std::string_view user);

  const LockoutPolicy& policy() const { return policy_; }

 private:
  struct Tally {
    std::uint32_t failures = 0;
    std::optional<std::chrono::steady_clock::time_point> locked_until;
  };
  // Drops a lockout that has run out; the caller holds the lock.
  Tally& tally(std::string_view user, std::chrono::steady_clock::time_point now);

  LockoutPolicy policy_;
  SteadyClock clock_;
  std::mutex mutex_;
  std::map<std::string, Tally, std::less<>> tallies_;
};

}  // namespace orvexa::test_server
