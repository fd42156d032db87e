#pragma once
// Uploads and downloads of files and folder trees: the halves of the transfer tasks that
// RemoteBackend::start_upload and RemoteBackend::start_download spawn. Each file travels on
// a stream of its own; file I/O runs on the blocking pool, overlapped with the network, so
// neither waits for the other.

#include "error/error.hpp"
#include "net/cancel_interrupt.hpp"
#include "net/remote_backend.hpp"
#include "net/transfer.hpp"
#include "protocol/records.hpp"

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace orvexa::net {

// Folder transfers stop with an error below this many levels: a server that lists a
// folder inside itself under ever new names must not keep the client busy forever.
inline constexpr std::size_t MAX_FOLDER_DEPTH = 256;

// What one transfer task works with. The references live in the task's frame.
struct TransferLink {
  ConnectionHandle conn;
  asio::thread_pool& pool;
  TransferReporter& reporter;
  // Every wait on the network goes through it, so a cancel ends the wait at once.
  CancelInterrupt& interrupt;
};

// What RemoteBackend hands a transfer task when it starts it.
struct TransferStart {
  ConnectionHandle conn;
  TaskContext ctx;
  asio::thread_pool* pool = nullptr;
  std::shared_ptr<TransferClock> clock;  // none: the system clock
  std::uint64_t id = 0;
  TransferControl control;
  // Made with the task's strand before the task is spawned, so no cancel from the window
  // can come before it.
  std::unique_ptr<CancelInterrupt> interrupt;
};

// How a transfer's own work ended, and the success text that goes with it.
struct TransferEnding {
  Result<TransferCounts> outcome;
  std::string message;
};

// The task around the work of either direction, run on the strand of `start.interrupt`:
// the reporter made, `work(link)` run, then the final events. A failure that a cancel
// caused reports Cancelled.
template <typename Work>
asio::awaitable<void> run_transfer(TransferStart start, TransferDirection direction, std::string label, Work work) {
  TransferReporter reporter(start.id, direction, std::move(label), start.control, start.ctx,
                            start.clock ? std::move(start.clock) : TransferClock::system());
  CancelInterrupt& interrupt = *start.interrupt;
  TransferLink link{std::move(start.conn), *start.pool, reporter, interrupt};
  auto working = work(link);
  TransferEnding ending = co_await std::move(working);
  if (!ending.outcome && interrupt.interrupted()) reporter.report_cancelled();
  reporter.finish(ending.outcome, ending.message);
}

// Final counters of a folder transfer, with the number of files that arrived whole.
struct FolderCounts {
  TransferCounts counts;
  std::uint64_t files = 0;
};

struct UploadPlan {
  struct File {
    std::filesystem::path local;
    RemotePath remote;
    std::uint64_t size = 0;
  };
  std::vector<RemotePath> folders;  // in creation order, the remote root first
  std::vector<File> files;          // in sending order
  std::uint64_t total = 0;
};

// Walks `local_root` (followed when it is a link; nothing below it is): every folder before
// its contents, entries in the file system's order. Links and special files are left out,
// and so is anything that cannot be read. Blocking.
UploadPlan plan_upload(const std::filesystem::path& local_root, const RemotePath& remote_root);

asio::awaitable<Result<TransferCounts>> upload_single_file(TransferLink link, std::filesystem::path local,
                                                           RemotePath remote);
asio::awaitable<Result<FolderCounts>> upload_directory_recursive(TransferLink link, std::filesystem::path local,
                                                                 RemotePath remote);

asio::awaitable<Result<TransferCounts>> download_single_file(TransferLink link, RemotePath remote,
                                                             std::filesystem::path local);
asio::awaitable<Result<FolderCounts>> download_directory_recursive(TransferLink link, RemotePath remote,
                                                                   std::filesystem::path local);

}  // namespace orvexa::net
