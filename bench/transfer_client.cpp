// One transfer through the real backend, for bench/transfers.sh: signs in to a test server
// (trusting and enrolling on first contact), moves one file or folder, and prints the
// wall-clock seconds of the transfer, of the sign-in before it, the process's CPU seconds
// during the transfer and its peak resident memory. `sign-in` only signs in (and enrolls
// on first contact), so that the timed runs after it sign in as a returning user does.
//
//   bench_transfer_client ADDRESS USER PASSWORD CONFIG_DIR upload|download REMOTE LOCAL [dir]
//   bench_transfer_client ADDRESS USER PASSWORD CONFIG_DIR sign-in

#include "net/remote_backend.hpp"
#include "net/transfer_control.hpp"
#include "test_os.hpp"
#include "tls/cert_bundle.hpp"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace {

using orvexa::net::BackendEvent;

class Wakeup : public orvexa::platform::RepaintRequester {
 public:
  void request_repaint() override {
    std::lock_guard lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  void wait_beyond(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(1), [&] { return count_ > seen; });
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool sign_in_only = argc == 6 && std::string(argv[5]) == "sign-in";
  if (argc < 8 && !sign_in_only) {
    std::fprintf(stderr, "usage: %s ADDRESS USER PASSWORD CONFIG_DIR upload|download REMOTE LOCAL [dir]\n", argv[0]);
    return 2;
  }
  const std::string address = argv[1], user = argv[2], password = argv[3], certs = argv[4], op = argv[5];
  const std::string remote = sign_in_only ? "" : argv[6], local = sign_in_only ? "" : argv[7];
  const bool is_dir = argc > 8 && std::string(argv[8]) == "dir";

  // The enrolled bundle goes to CERTS_DIR, standing in for the user's configuration folder.
  orvexa::tls::set_user_folders({[] { return std::optional<std::filesystem::path>(); },
                                 [certs] { return std::optional<std::filesystem::path>(certs); }});
  auto made = orvexa::net::RemoteBackend::create();
  if (!made) return 1;
  auto& backend = **made;
  auto wakeup = std::make_shared<Wakeup>();
  backend.set_repaint_ctx(wakeup);

  auto next = [&]() -> BackendEvent {
    for (;;) {
      auto seen = wakeup->count();
      auto events = backend.drain_events();
      static std::vector<BackendEvent> queue;
      for (auto& e : events) queue.push_back(std::move(e));
      if (!queue.empty()) {
        BackendEvent e = std::move(queue.front());
        queue.erase(queue.begin());
        return e;
      }
      wakeup->wait_beyond(seen);
    }
  };

  const auto sign_in_start = std::chrono::steady_clock::now();
  backend.login("quic://", address, "", std::nullopt, user, password);
  for (bool signed_in = false; !signed_in;) {
    BackendEvent e = next();
    if (auto* prompt = e.get_if<BackendEvent::FingerprintPrompt>()) {
      backend.enroll_and_login("quic://", address, "", prompt->certs_dir, prompt->fingerprint, user, password);
    } else if (auto* failed = e.get_if<BackendEvent::LoginFailed>()) {
      std::fprintf(stderr, "sign-in failed: %s\n", failed->message.c_str());
      return 1;
    } else {
      signed_in = e.is<BackendEvent::LoginSucceeded>();
    }
  }
  const double sign_in_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sign_in_start).count();
  if (sign_in_only) {
    fmt::print("sign_in_seconds={:.3f}\n", sign_in_seconds);
    return 0;
  }

  const double cpu_before = orvexa::test_support::process_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  orvexa::net::TransferControl control;
  if (op == "upload") {
    backend.start_upload(1, local, remote, control);
  } else {
    backend.start_download(1, remote, is_dir, local, control);
  }
  std::uint64_t bytes = 0;
  for (;;) {
    BackendEvent e = next();
    auto* p = e.get_if<BackendEvent::TransferProgress>();
    if (!p || !p->state.is_final()) continue;
    if (p->state.kind() != orvexa::net::TransferState::Kind::Done) {
      std::fprintf(stderr, "transfer ended without success: %s\n", p->state.message().c_str());
      return 1;
    }
    bytes = p->done;
    break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = orvexa::test_support::process_cpu_seconds() - cpu_before;
  fmt::print("seconds={:.3f} cpu={:.3f} bytes={} maxrss_kib={} sign_in_seconds={:.3f}\n", seconds, cpu, bytes,
             orvexa::test_support::peak_resident_bytes() / 1024, sign_in_seconds);
  return 0;
}
