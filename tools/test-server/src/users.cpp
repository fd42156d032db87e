#include "users.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace orvexa::test_server {
namespace {

// Compares every byte of both texts whatever they hold, so the time taken tells nothing
// about how much of a guess was right.
bool equal_constant_time(std::string_view a, std::string_view b) {
  std::size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

std::uint64_t seconds_rounded_up(std::chrono::steady_clock::duration d) {
  auto s = std::chrono::ceil<std::chrono::seconds>(d).count();
  return s < 1 ? 1 : static_cast<std::uint64_t>(s);
}

}  // namespace

Status UserTable::add(std::string_view name_and_password) {
  auto colon = name_and_password.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return Error("a user is given as NAME:PASSWORD");
  }
  passwords_.insert_or_assign(std::string(name_and_password.substr(0, colon)),
                              std::string(name_and_password.substr(colon + 1)));
  return ok_status();
}

Status UserTable::load_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return Error(fmt::format("cannot read users file {}", file.string()));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (auto st = add(line); !st) {
      return std::move(st).error().context(fmt::format("users file {} line {}", file.string(), number));
    }
  }
  return ok_status();
}

bool UserTable::check(std::string_view user, std::string_view password) const {
  auto it = passwords_.find(user);
  // An unknown name still pays for one comparison.
  std::string_view expected = it == passwords_.end() ? std::string_view() : std::string_view(it->second);
  bool same = equal_constant_time(expected, password);
  return it != passwords_.end() && same;
}

LoginLimiter::LoginLimiter(LockoutPolicy policy, SteadyClock clock)
    : policy_(policy), clock_(std::move(clock)) {
  if (policy_.max_attempts == 0) policy_.max_attempts = 1;
}

LoginLimiter::Tally& LoginLimiter::tally(std::string_view user, std::chrono::steady_clock::time_point now) {
  auto it = tallies_.find(user);
  if (it == tallies_.end()) it = tallies_.emplace(std::string(user), Tally{}).first;
  Tally& t = it->second;
  if (t.locked_until && now >= *t.locked_until) t = Tally{};
  return t;
}

std::optional<std::uint64_t> LoginLimiter::locked_for(std::string_view user) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  Tally& t = tally(user, now);
  if (!t.locked_until) return std::nullopt;
  return seconds_rounded_up(*t.locked_until - now);
}

LoginLimiter::Failure LoginLimiter::record_failure(std::string_view user) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  Tally& t = tally(user, now);
  if (t.locked_until) return Failure{0, seconds_rounded_up(*t.locked_until - now)};
  ++t.failures;
  if (t.failures < policy_.max_attempts) return Failure{policy_.max_attempts - t.failures, std::nullopt};
  t.locked_until = now + policy_.lockout;
  return Failure{0, seconds_rounded_up(policy_.lockout)};
}

void LoginLimiter::record_success(std::string_view user) {
  std::lock_guard lock(mutex_);
  if (auto it = tallies_.find(user); it != tallies_.end()) tallies_.erase(it);
}

}  // namespace orvexa::test_server
