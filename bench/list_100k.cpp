// Listing a folder of 100,000 entries end to end: the request, the test server's listing,
// the transfer over loopback QUIC, the decoding and the DirListed event. A second
// benchmark times the client's own share alone: decoding the reply and queuing the event.
//
//   bench_list_100k [--benchmark_repetitions=5]
//
// The folder is made once per run in a temporary folder (a few seconds).

#include "file_facts.hpp"
#include "framing/frame.hpp"
#include "net/remote_backend.hpp"
#include "protocol/codec.hpp"
#include "scratch_dir.hpp"
#include "server.hpp"
#include "tls/cert_bundle.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

// GCC 12 pairs Asio's aligned coroutine frame allocation with the frame's sized delete
// once it inlines a coroutine, and warns wrongly.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

using namespace orvexa;
namespace fs = std::filesystem;
using net::BackendEvent;

constexpr int kEntries = 100'000;
constexpr auto kDeadline = std::chrono::seconds(60);

class Wakeup : public platform::RepaintRequester {
 public:
  void request_repaint() override {
    std::lock_guard lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  bool wait_beyond(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kDeadline, [&] { return count_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

// A signed-in backend and the server it talks to, serving a folder of kEntries files.
class Setup {
 public:
  Setup() {
    fs::create_directory(served_ / "big");
    for (int i = 0; i < kEntries; ++i) {
      const std::string name = fmt::format("{}/big/file_{:06}.txt", served_.path().string(), i);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) throw std::runtime_error("cannot create " + name);
      ::close(fd);
    }
    tls::set_user_folders({[] { return std::optional<fs::path>(); },
                           [dir = config_.path()] { return std::optional<fs::path>(dir); }});
    test_server::ServerOptions options;
    options.served_folder = served_.path();
    options.state_folder = state_.path();
    if (!options.users.add("bench:bench password")) throw std::runtime_error("user");
    options.hostname = "bench-host";
    auto started = test_server::TestServer::start(std::move(options));
    if (!started) throw std::runtime_error(started.error().full());
    server_ = std::move(*started);

    backend_ = std::move(net::RemoteBackend::create()).value();
    backend_->set_repaint_ctx(wakeup_);
    const std::string address = fmt::format("127.0.0.1:{}", server_->port());
    backend_->login("quic://", address, "", std::nullopt, "bench", "bench password");
    auto prompt = wait_for<BackendEvent::FingerprintPrompt>();
    backend_->enroll_and_login("quic://", address, "", prompt.certs_dir, prompt.fingerprint, "bench",
                               "bench password");
    folder_ = wait_for<BackendEvent::LoginSucceeded>().root_dir.str() + "/big";
  }
  ~Setup() {
    backend_.reset();
    server_.reset();
    tls::set_user_folders({});
  }

  template <typename T>
  T wait_for() {
    for (;;) {
      const auto seen = wakeup_->count();
      for (auto& e : backend_->drain_events()) {
        if (auto* wanted = e.get_if<T>()) return std::move(*wanted);
        if (auto* error = e.get_if<BackendEvent::Error>()) throw std::runtime_error(error->message);
        if (auto* failed = e.get_if<BackendEvent::LoginFailed>()) throw std::runtime_error(failed->message);
      }
      if (!wakeup_->wait_beyond(seen)) throw std::runtime_error("no event before the deadline");
    }
  }

  net::RemoteBackend& backend() { return *backend_; }
  const std::string& folder() const { return folder_; }

 private:
  test_support::ScratchDir served_, state_, config_;
  std::unique_ptr<test_server::TestServer> server_;
  std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
  std::unique_ptr<net::RemoteBackend> backend_;
  std::string folder_;
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_ListFolderEndToEnd(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.backend().list_dir(s.folder(), false);
    auto listed = s.wait_for<BackendEvent::DirListed>();
    if (listed.entries.size() != static_cast<std::size_t>(kEntries)) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(listed);
  }
  state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ListFolderEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The client's share: the reply's bytes as they arrive, decoded and turned into the event
// the window drains.
void BM_ClientDecodeAndEvent(benchmark::State& state) {
  Setup& s = setup();
  s.backend().list_dir(s.folder(), false);
  auto listed = s.wait_for<BackendEvent::DirListed>();
  const protocol::Response reply{protocol::Response::DirListing{listed.path, listed.path, listed.entries}};
  auto frame = framing::encode_frame(reply);
  if (!frame) throw std::runtime_error("encode");
  auto [tx, rx] = net::Channel<BackendEvent>::make();
  for (auto _ : state) {
    auto decoded = protocol::decode<protocol::Response>(frame->body());
    auto* dir = decoded->get_if<protocol::Response::DirListing>();
    tx.send(BackendEvent::DirListed{std::move(dir->canonical_path), std::move(dir->entries), std::nullopt});
    auto drained = rx.drain();
    benchmark::DoNotOptimize(drained);
  }
  state.counters["reply_MiB"] = static_cast<double>(frame->size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ClientDecodeAndEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

// The test server's share: reading the folder and encoding the reply frame.
void BM_ServerListAndEncode(benchmark::State& state) {
  Setup& s = setup();
  const fs::path dir = s.folder();
  for (auto _ : state) {
    auto entries = test_server::list_entries(dir, s.folder(), false);
    const protocol::Response reply{protocol::Response::DirListing{s.folder(), s.folder(), std::move(*entries)}};
    auto frame = framing::encode_frame(reply);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_ServerListAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
