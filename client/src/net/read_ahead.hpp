#pragma once
// The local side of an upload: a file opened with its first chunk read into a frame, and
// the small files of a folder upload opened and read ahead of their turn, by one pool job
// that prepares as many as it may per trip, so the lanes that send them seldom wait for
// the disk and the pool is not woken once per file.

#include "error/error.hpp"
#include "framing/chunk_frame.hpp"
#include "net/transfer.hpp"
#include "platform/native_file.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace orvexa::net {

// A local file open for sending, its first chunk already in `frame`.
struct OpenedLocal {
  platform::NativeFile file;
  std::uint64_t size = 0;
  std::size_t first = 0;  // bytes of the first read
  framing::ChunkFrame frame;
};

// Opens `local` and reads its first chunk into `frame`. A single-file upload names the file
// in the open failure; a file of a folder gives the system error alone. Blocking.
Result<OpenedLocal> open_local(const std::filesystem::path& local, framing::ChunkFrame frame, TransferScope scope);

// Made and used on the transfer task's strand; its frames come from `frames`. stop() comes
// once no lane waits in take_next(), and must have been awaited before the object goes away.
class FileReadAhead {
 public:
  FileReadAhead(asio::thread_pool& pool, asio::any_io_executor strand, framing::ChunkFramePool& frames,
                std::vector<std::filesystem::path> files);
  ~FileReadAhead();
  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;

  // The next file of the list not taken yet: its index and the file opened; none when every
  // file was taken.
  struct Next {
    std::size_t index = 0;
    Result<OpenedLocal> opened;
  };
  asio::awaitable<std::optional<Next>> take_next();

  // Ends the job after the file it is opening, if any, and waits for that.
  asio::awaitable<void> stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvexa::net
