#pragma once
// A served folder, a state folder and a context with one user, for handler tests.

#include "context.hpp"
#include "handlers.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace orvexa::test_server::testing {

// A clock the test moves by hand.
struct ManualClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  SteadyClock function() {
    return [this] { return now; };
  }
};

class ServedFolder : public ::testing::Test {
 protected:
  ServedFolder() {
    std::filesystem::create_directories(tmp / "served");
    std::filesystem::create_directories(tmp / "outside");
    write_file(tmp / "outside/secret", "secret");
    UserTable users;
    (void)users.add("alice:correct horse");
    ctx = std::make_unique<ServerContext>(std::move(Jail::open(tmp / "served")).value(), tmp / "state/trash",
                                          std::move(users), LockoutPolicy{3, std::chrono::seconds(60)}, clock.function());
    session.sign_in("alice");
  }

  // The remote path of an item below the served folder.
  protocol::RemotePath remote(std::string_view rel = "") const {
    std::string root = ctx->jail.root().string();
    return protocol::RemotePath(rel.empty() ? root : root + "/" + std::string(rel));
  }
  std::filesystem::path served(std::string_view rel) const { return ctx->jail.root() / rel; }

  protocol::Response ask(const protocol::Request& r) { return handle_request(*ctx, session, r); }

  TempDir tmp;
  ManualClock clock;
  std::unique_ptr<ServerContext> ctx;
  Session session{true};
};

// The error code of a reply, or nothing when it is no error.
inline std::optional<protocol::ErrorCode> error_code(const protocol::Response& r) {
  if (auto e = r.get_if<protocol::Response::Error>()) return e->code;
  return std::nullopt;
}

// The reply as the expected alternative (a copy), or nothing.
template <typename T>
std::optional<T> as(const protocol::Response& r) {
  if (auto v = r.get_if<T>()) return *v;
  return std::nullopt;
}

}  // namespace orvexa::test_server::testing
