#pragma once
// The write side of a download's chunk loop on the blocking pool: the chunks are written
// one after another by one pool job, each followed by its progress report, while the task
// goes on reading the next ones into the other buffers of a ring. The job stops before a
// chunk whenever the transfer is paused or cancelled, so the task's pause point sees every
// earlier chunk written and reported, exactly as a loop that writes, reports and checks
// chunk by chunk would.

#include "error/error.hpp"
#include "framing/frame.hpp"
#include "net/chunk_io.hpp"
#include "net/transfer.hpp"
#include "platform/native_file.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace orvexa::net {

// The chunk buffers of a download, reused from file to file: one is read into while the
// others wait for their write or go through it.
class ChunkRing {
 public:
  // A disk that slows down for a moment (page cache, journal) should not stall the
  // network: up to 16 MiB of read chunks wait for their write.
  static constexpr std::size_t kBuffers = 32;
  ChunkBuffer& at(std::size_t i) { return buffers_[i % kBuffers]; }

 private:
  std::array<ChunkBuffer, kBuffers> buffers_;
};

// Counters of the file being written within its transfer.
struct DownloadProgress {
  std::uint64_t base = 0;
  std::uint64_t total = 0;
  std::uint64_t file_done = 0;
  std::uint64_t done() const { return base + file_done; }
};

// One file's writes. Made and used on the transfer task's strand. While the job runs it
// owns `reporter` and `progress`; the task touches them only when wait() has handed them
// back (and after stop()). stop() must have been awaited before `file`, `ring`, `reporter`
// or `progress` go away.
class WriteBehind {
 public:
  WriteBehind(asio::thread_pool& pool, asio::any_io_executor strand, platform::NativeFile& file, ChunkRing& ring,
              TransferReporter& reporter, DownloadProgress& progress);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The buffer the next chunk is read into; the first is the one the file's first chunk
  // was read into. Only while has_room().
  ChunkBuffer& next_buffer() { return ring_.at(pushed_); }
  bool has_room() const;

  // Hands over the chunk read into next_buffer(), or the failure of that read. The first
  // chunk of the file has passed its pause point already; every later one is checked.
  void push(framing::FrameResult<ChunkView> chunk);

  enum class Stop {
    Room,       // a chunk was written: there is room for another
    Paused,     // paused or cancelled before the next chunk: run the pause point, then resume()
    ReadError,  // the next chunk's read failed (its pause point passed): error() holds it
    WriteError, // a write failed: error() holds it
    Finished,   // the eof chunk was written and reported
  };
  // Waits until the job has something to say. Paused, ReadError, WriteError and Finished
  // hand `reporter` and `progress` back to the task.
  asio::awaitable<Stop> wait();
  // What wait() would return now, without waiting; none while the job has nothing to say.
  std::optional<Stop> poll();
  // After Paused, when the pause point let the transfer go on.
  void resume();
  const Error& error() const;

  // Ends the job after the chunk it is writing, if any, and waits for that.
  asio::awaitable<void> stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  ChunkRing& ring_;
  std::size_t pushed_ = 0;
};

}  // namespace orvexa::net
