#pragma once
// The small files of a folder download that came whole in their first chunk: written to
// disk and reported by one pool job at a time, in the order they came, while the task goes
// on fetching the next ones. One trip to the pool then serves as many files as arrived
// meanwhile, instead of one trip, and one wait, per file.

#include "error/error.hpp"
#include "net/chunk_io.hpp"
#include "net/transfer.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace orvexa::net {

// The counters of a folder download that the files written so far account for.
struct FolderProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t files = 0;
};

// Made and used on the transfer task's strand. While a job runs it owns `reporter` and
// `progress`: the task touches them only after drain() came back. stop() must have been
// awaited before either goes away.
class WholeFileWriter {
 public:
  WholeFileWriter(asio::thread_pool& pool, asio::any_io_executor strand, TransferReporter& reporter,
                  FolderProgress& progress);
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Hands over a file whose bytes are `data`, inside `buffer`. Once the file is written the
  // buffer comes back through spare_buffer().
  void push(std::filesystem::path local, std::unique_ptr<ChunkBuffer> buffer, std::span<const std::uint8_t> data);

  // Files and bytes handed over and not written yet.
  std::size_t queued_files() const;
  std::uint64_t queued_bytes() const;

  // The buffer of a file already written, or a new one.
  std::unique_ptr<ChunkBuffer> spare_buffer();

  // Whether a write failed; the job then writes nothing more and drain() gives the error.
  bool failed() const;

  // Whether the job stopped before a file because the transfer was paused or cancelled, so
  // that the task's pause point sees every file before it written and reported. The files
  // left wait for resume().
  bool held() const;
  void resume();

  // Waits until a file more was written, a write failed or the job was held.
  asio::awaitable<void> wait();

  // Waits until the job has nothing left to do: every file handed over is written, a write
  // failed (its error) or the job was held.
  asio::awaitable<Status> drain();

  // Ends the job after the file it is writing, if any, and waits for that.
  asio::awaitable<void> stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvexa::net
