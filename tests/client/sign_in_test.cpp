// The pieces of sign-in that need no server: the enrollment client name, the certificate
// mismatch text, address resolution, and the secret holder. The sign-in itself is tested
// against the test server under tests/integration.

#include "net/runtime.hpp"
#include "net/sign_in.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

namespace orvexa::net {
namespace {

namespace fs = std::filesystem;

// A source counts as there when it is set, even if its value is empty. Only an unset variable or
// an unreadable file passes the choice on to the next source.
TEST(ClientName, TakesTheFirstSourceThatIsThere) {
  test_support::ScratchDir dir;
  const fs::path hostname_file = dir / "hostname";
  {
    // The inner block closes the stream, so the text is on disk before client_name reads it.
    std::ofstream(hostname_file) << "  build-box\n";
  }
  const fs::path missing = dir / "missing";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    fs::path file;
    std::string want;
  } cases[] = {
      {"HOSTNAME first", {{"HOSTNAME", "alpha"}, {"COMPUTERNAME", "BETA"}}, hostname_file, "alpha"},
      {"HOSTNAME set but empty still wins", {{"HOSTNAME", ""}, {"COMPUTERNAME", "BETA"}}, hostname_file, ""},
      {"then COMPUTERNAME", {{"COMPUTERNAME", "BETA"}}, hostname_file, "BETA"},
      {"then the trimmed file", {}, hostname_file, "build-box"},
      {"else windows", {}, missing, "windows"},
  };
  for (const auto& c : cases) {
    // Returning nullopt for a missing name, not an empty string, is what lets the second case
    // differ from the third.
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(client_name(env, c.file), c.want) << c.name;
  }
}

TEST(CertMismatch, AnyMarkerInTheChainNamesAMismatch) {
  // Looping over the list itself means a marker added later is tested without a change here. The
  // marker sits at the end of a longer text, so the match cannot depend on the text starting with
  // it.
  for (std::string_view marker : CERT_FAILURE_MARKERS) {
    std::string chain = "TLS handshake failed: " + std::string(marker);
    auto text = cert_mismatch_message(chain);
    ASSERT_TRUE(text.has_value()) << marker;
    EXPECT_EQ(*text, "Server certificate mismatch (" + chain +
                         "). If this server's certificates changed, click 'Reset & Re-enroll' below.");
  }
  // The test is case-sensitive and needs the whole word.
  EXPECT_EQ(cert_mismatch_message("connection timed out to 10.0.0.5:4433"), std::nullopt);
  EXPECT_EQ(cert_mismatch_message("badsignature unknownissuer"), std::nullopt);
  EXPECT_EQ(cert_mismatch_message("Invalid peer certificate"), std::nullopt);
}

// Runs the lookup on the runtime and blocks the calling thread until the answer is in. It must not
// be called from the runtime's own thread, which would then wait for itself.
Result<asio::ip::udp::endpoint> resolve(TaskRuntime& rt, std::string text) {
  std::promise<Result<asio::ip::udp::endpoint>> done;
  spawn_detached(rt.executor(), [&]() -> asio::awaitable<void> {
    auto resolving = resolve_socket_addr(rt.blocking_pool(), text);
    done.set_value(co_await std::move(resolving));
  });
  return done.get_future().get();
}

TEST(ResolveSocketAddr, NumericAddressesNeedNoLookupAndBadTextsSayWhich) {
  auto rt = std::move(TaskRuntime::start(1, 1)).value();
  auto v4 = resolve(*rt, "127.0.0.1:4433");
  ASSERT_TRUE(v4.ok()) << v4.error().full();
  EXPECT_EQ(*v4, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 4433));
  // An IPv6 address needs its brackets so that the last colon can be told from those inside the
  // address.
  auto v6 = resolve(*rt, "[::1]:7000");
  ASSERT_TRUE(v6.ok()) << v6.error().full();
  EXPECT_EQ(*v6, asio::ip::udp::endpoint(asio::ip::make_address("::1"), 7000));

  // In order: no port at all, no colon after the bracket, a port above 65535, and an empty host.
  // The outer message is the same for each and quotes the input unchanged.
  for (std::string bad : {"no-port", "[::1]4433", "host:99999", ":4433"}) {
    auto r = resolve(*rt, bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message(), "failed to resolve '" + bad + "'");
  }
}

TEST(SecretText, MovesHandOverTheTextAndWipingLeavesNothing) {
  std::string typed = "hunter2";  // short: lives inside the string object
  // A short text has no heap block to hand over, so moving it copies the characters and the source
  // needs wiping of its own.
  SecretText secret(std::move(typed));
  EXPECT_EQ(secret.reveal(), "hunter2");
  EXPECT_TRUE(typed.empty());
  // The string's length is already 0 here, so the check covers its whole capacity to find
  // leftovers.
  EXPECT_EQ(std::string(typed.data(), typed.capacity()).find('h'), std::string::npos)
      << "the moved-from buffer still holds the text";

  SecretText moved = std::move(secret);
  EXPECT_EQ(moved.reveal(), "hunter2");
  EXPECT_EQ(secret.reveal(), "");  // moved-from is empty by design

  // A text of 100 characters is kept on the heap, unlike the short one above. Wiping must
  // overwrite that buffer with zero bytes as well as set the length to 0.
  std::string long_secret(100, 'x');
  wipe_secret(long_secret);
  EXPECT_TRUE(long_secret.empty());
  EXPECT_EQ(std::string(long_secret.data(), long_secret.capacity()), std::string(long_secret.capacity(), '\0'));
}

}  // namespace
}  // namespace orvexa::net
