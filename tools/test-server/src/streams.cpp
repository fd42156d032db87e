#include "streams.hpp"

#include "frame_io.hpp"
#include "on_pool.hpp"
#include "watch_events.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

// g++ 12 mishandles temporaries with destructors inside co_await expressions (they can be
// destroyed twice), so the coroutines below keep every such value in a named local and do
// their fallible set-up in plain functions.

namespace orvexa::test_server {
namespace {

// How long the first half of a rename waits for its second half before it counts as a move
// out of the watched folder.
constexpr std::chrono::milliseconds MOVE_PAIR_GRACE{50};

using protocol::ErrorCode;
using protocol::Response;
using protocol::WatchEvent;

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct OpenedFile {
  FileHandle file;
  std::uint64_t size = 0;
};

Result<OpenedFile, Refusal> open_for_read(const ServerContext& ctx, const protocol::RemotePath& path) {
  auto real = ctx.jail.resolve(path.view(), LastLink::Follow);
  if (!real) return std::move(real).error();
  // Non-blocking, so a FIFO planted in the folder cannot stall the open.
  FileHandle file(::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return refusal_from_errno(errno, "cannot open", path.view());
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return refusal_from_errno(errno, "cannot read", path.view());
  if (S_ISDIR(st.st_mode)) return Refusal{ErrorCode::IsADirectory, fmt::format("is a folder: {}", path)};
  if (!S_ISREG(st.st_mode)) return Refusal{ErrorCode::InvalidPath, fmt::format("not a file: {}", path)};
  return OpenedFile{std::move(file), static_cast<std::uint64_t>(st.st_size)};
}

// Where a file write's bytes go. A write of the whole file lands in a temporary beside its
// target, renamed onto it only once the last byte is written: a cut upload leaves what was
// there as it was, and its temporary is removed. A write into a part of a file goes into
// the file itself.
class WriteTarget {
 public:
  WriteTarget(FileHandle file, std::string real, std::string temp)
      : file_(std::move(file)), real_(std::move(real)), temp_(std::move(temp)) {}
  WriteTarget(WriteTarget&& other) noexcept
      : file_(std::move(other.file_)), real_(std::move(other.real_)), temp_(std::exchange(other.temp_, {})) {}
  WriteTarget(const WriteTarget&) = delete;
  WriteTarget& operator=(const WriteTarget&) = delete;
  ~WriteTarget() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  int fd() const { return file_.get(); }

  // The last byte is written: the temporary takes the target's place.
  std::optional<Refusal> complete(const protocol::RemotePath& path) {
    if (temp_.empty()) return std::nullopt;
    if (::rename(temp_.c_str(), real_.c_str()) != 0) return refusal_from_errno(errno, "cannot write", path.view());
    temp_.clear();
    return std::nullopt;
  }

 private:
  FileHandle file_;
  std::string real_;
  std::string temp_;  // empty once renamed, or for a write in place
};

// A hidden name beside `real` that nothing else uses.
FileHandle create_temporary_beside(const std::string& real, mode_t mode, std::string& temp) {
  static std::atomic<std::uint32_t> counter{static_cast<std::uint32_t>(::getpid()) * 2654435761u};
  const std::size_t slash = real.rfind('/');
  const std::string folder = real.substr(0, slash + 1);
  const std::string name = real.substr(slash + 1, 200);
  for (int attempt = 0;; ++attempt) {
    temp = fmt::format("{}.{}.{:08x}.upload", folder, name, counter.fetch_add(0x9e3779b9u));
    FileHandle file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.get() >= 0 || errno != EEXIST || attempt == 8) return file;
  }
}

Result<WriteTarget, Refusal> open_for_write(const ServerContext& ctx, const protocol::Request::StreamWrite& request) {
  auto real = ctx.jail.resolve(request.path.view(), LastLink::Follow);
  if (!real) return std::move(real).error();
  struct stat existing {};
  const bool exists = ::lstat(real->c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    return Refusal{ErrorCode::IsADirectory, fmt::format("is a folder: {}", request.path)};
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    return Refusal{ErrorCode::InvalidPath, fmt::format("not a file: {}", request.path)};
  }
  if (request.offset == 0 && request.truncate) {
    // The new content lands beside the file and is renamed over it, which asks only the
    // folder's permission: a file this server may not write to is refused as writing it
    // in place would be.
    if (exists && ::access(real->c_str(), W_OK) != 0) return refusal_from_errno(errno, "cannot write", request.path.view());
    // A file replaced keeps its permissions.
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0644;
    std::string temp;
    FileHandle file = create_temporary_beside(real->native(), mode, temp);
    if (file.get() < 0) return refusal_from_errno(errno, "cannot write", request.path.view());
    if (exists) ::fchmod(file.get(), mode);  // past the umask, as the file had it
    return WriteTarget(std::move(file), real->native(), std::move(temp));
  }
  FileHandle file(::open(real->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (file.get() < 0) return refusal_from_errno(errno, "cannot write", request.path.view());
  // Anything but a regular file is refused before a byte is written.
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Refusal{ErrorCode::InvalidPath, fmt::format("not a file: {}", request.path)};
  }
  if (request.truncate && ::ftruncate(file.get(), static_cast<off_t>(request.offset)) != 0) {
    return refusal_from_errno(errno, "cannot write", request.path.view());
  }
  return WriteTarget(std::move(file), real->native(), "");
}

// Writes all of `data` at `offset`; the refusal on failure.
std::optional<Refusal> write_at(int fd, std::span<const std::uint8_t> data, std::uint64_t offset,
                                const protocol::RemotePath& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return refusal_from_errno(errno, "cannot write", path.view());
    }
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

struct Watch {
  int fd = -1;
  std::string folder;
};

Result<Watch, Refusal> start_watch(const ServerContext& ctx, const protocol::RemotePath& path) {
  auto real = ctx.jail.resolve(path.view(), LastLink::Follow);
  if (!real) return std::move(real).error();
  FileHandle fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (fd.get() < 0) return refusal_from_errno(errno, "cannot watch", path.view());
  if (::inotify_add_watch(fd.get(), real->c_str(), kInotifyWatchMask) < 0) {
    return refusal_from_errno(errno, "cannot watch", path.view());
  }
  FileHandle owned = std::move(fd);
  int raw = owned.get();
  new (&owned) FileHandle(-1);  // ownership passes to the caller's descriptor
  return Watch{raw, real->string()};
}

// Reads up to `buf.size()` bytes of `fd` at `offset`: the byte count, or -1 with errno.
ssize_t read_at(int fd, std::span<std::uint8_t> buf, std::uint64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

struct ReadOutcome {
  ssize_t n = 0;
  int error = 0;
};

asio::awaitable<ReadOutcome> read_chunk_at(asio::thread_pool* pool, int fd, std::span<std::uint8_t> buf,
                                           std::uint64_t offset) {
  auto job = [fd, buf, offset] {
    ssize_t n = read_at(fd, buf, offset);
    return ReadOutcome{n, n < 0 ? errno : 0};
  };
  auto read = on_pool(pool, std::move(job));
  co_return co_await std::move(read);
}

// The refusal when the write fails.
asio::awaitable<std::optional<Refusal>> write_chunk_at(asio::thread_pool* pool, int fd,
                                                       std::span<const std::uint8_t> data, std::uint64_t offset,
                                                       const protocol::RemotePath& path) {
  auto job = [fd, data, offset, &path] { return write_at(fd, data, offset, path); };
  auto write = on_pool(pool, std::move(job));
  co_return co_await std::move(write);
}

// Runs both at once (a send or a stream read beside file I/O) and waits for both.
template <typename A, typename B>
asio::awaitable<std::pair<A, B>> both(asio::awaitable<A> a, asio::awaitable<B> b) {
  using namespace asio::experimental::awaitable_operators;
  std::optional<A> first;
  auto run_first = [&]() -> asio::awaitable<void> { first.emplace(co_await std::move(a)); };
  std::optional<B> second;
  auto run_second = [&]() -> asio::awaitable<void> { second.emplace(co_await std::move(b)); };
  auto running_first = run_first();
  auto running_second = run_second();
  auto joined = std::move(running_first) && std::move(running_second);
  co_await std::move(joined);
  std::pair<A, B> out(std::move(*first), std::move(*second));
  co_return out;
}

asio::awaitable<Status> refuse(framing::ByteWriter& out, Refusal refusal) {
  Response reply = error_response(std::move(refusal));
  Status sent = co_await send_reply(out, reply);
  co_return sent;
}

}  // namespace

asio::awaitable<Status> serve_stream_read(ServerContext& ctx, const protocol::Request::StreamRead& request,
                                          framing::ByteWriter& out, ReadFault fault) {
  auto opened = open_for_read(ctx, request.path);
  if (!opened) {
    Status sent = co_await refuse(out, std::move(opened).error());
    co_return sent;
  }
  const int fd = opened->file.get();
  const std::uint64_t size = opened->size;
  const std::uint64_t start = std::min(request.offset, size);
  std::uint64_t want = size - start;
  if (request.limit) want = std::min(want, *request.limit);
  if (fault.cut_after) want = std::min(want, *fault.cut_after);
  Response meta{Response::StreamMeta{fault.announced.value_or(size), start}};
  if (Status sent = co_await send_record(out, meta); !sent) co_return sent;

  // Each frame is lent to the stream, not copied, and comes back to the pool once the
  // client has it; the next chunk is read into another frame while one is sent. A file
  // that fits in one chunk needs frames no larger than itself.
  const std::size_t frame_size = static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunkSize, want));
  ChunkFramePool frames(frame_size);
  ChunkFrame current = frames.take();
  auto room_at = [&](std::uint64_t offset) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunkSize, want - offset));
  };
  std::uint64_t sent_bytes = 0;
  ReadOutcome got;
  got.n = read_at(fd, current.data().first(room_at(0)), start);
  got.error = got.n < 0 ? errno : 0;
  for (;;) {
    // Nothing but chunks may follow StreamMeta: a read failure ends the stream.
    if (got.n < 0) {
      Error failed(fmt::format("cannot read {}: {}", request.path, std::strerror(got.error)));
      co_return failed;
    }
    sent_bytes += static_cast<std::uint64_t>(got.n);
    // A file that shrank ends early with an empty chunk.
    const bool eof = got.n == 0 || sent_bytes >= want;
    // A cut stream stops after its bytes without ever saying eof.
    auto bytes = current.seal(static_cast<std::size_t>(got.n), eof && !fault.cut_after);
    auto send = out.write_shared(current.share(), bytes);
    if (eof) {
      Status w = co_await std::move(send);
      co_return w;
    }
    // The next chunk is read while this one is sent.
    ChunkFrame next_frame = frames.take();
    auto read = read_chunk_at(ctx.file_pool, fd, next_frame.data().first(room_at(sent_bytes)), start + sent_bytes);
    auto overlapped = both(std::move(send), std::move(read));
    auto [w, next] = co_await std::move(overlapped);
    if (!w) co_return w;
    got = next;
    current = std::move(next_frame);
  }
}

asio::awaitable<Status> serve_stream_write(ServerContext& ctx, const protocol::Request::StreamWrite& request,
                                           framing::ByteReader& in, framing::ByteWriter& out,
                                           std::optional<protocol::Response> final_reply) {
  auto open_job = [&ctx, &request] { return open_for_write(ctx, request); };
  auto opening = on_pool(ctx.file_pool, std::move(open_job));
  Result<WriteTarget, Refusal> opened = co_await std::move(opening);
  if (!opened) {
    Status sent = co_await refuse(out, std::move(opened).error());
    co_return sent;
  }
  Response ready{Response::WriteReady{}};
  if (Status sent = co_await send_record(out, ready); !sent) co_return sent;

  // Two frame bodies: a chunk is written to the file while the next frame is read.
  std::vector<std::uint8_t> body, next_body;
  std::uint64_t written = 0;
  std::optional<Refusal> failed;  // after a write failure the rest is read and dropped
  Result<bool> more = co_await read_frame_into(in, body);
  for (;;) {
    if (!more) co_return std::move(more).error();  // reset by the client: a cancelled upload
    if (!*more) {
      failed = Refusal{ErrorCode::ProtocolError, "the stream ended before its last chunk"};
      break;
    }
    auto chunk = view_chunk(body);
    if (!chunk) {
      failed = Refusal{ErrorCode::ProtocolError, fmt::format("bad stream chunk: {}", chunk.error())};
      break;
    }
    if (chunk->eof) {
      if (!failed) {
        // The last chunk and the file's move into place in one trip to the pool.
        WriteTarget& target = *opened;
        const std::span<const std::uint8_t> data = chunk->data;
        const std::uint64_t at = request.offset + written;
        auto last_job = [&target, data, at, &request] {
          std::optional<Refusal> refused = write_at(target.fd(), data, at, request.path);
          return refused ? refused : target.complete(request.path);
        };
        auto last = on_pool(ctx.file_pool, std::move(last_job));
        failed = co_await std::move(last);
        if (!failed) written += data.size();
      }
      break;
    }
    const std::span<const std::uint8_t> data = failed ? std::span<const std::uint8_t>() : chunk->data;
    auto write = write_chunk_at(ctx.file_pool, opened->fd(), data, request.offset + written, request.path);
    auto read = read_frame_into(in, next_body);
    auto overlapped = both(std::move(write), std::move(read));
    auto [refused, following] = co_await std::move(overlapped);
    if (!failed) {
      failed = std::move(refused);
      if (!failed) written += data.size();
    }
    more = std::move(following);
    std::swap(body, next_body);
  }
  if (failed) {
    Status sent = co_await refuse(out, std::move(*failed));
    co_return sent;
  }
  Response complete = final_reply ? std::move(*final_reply) : Response{Response::WriteComplete{written}};
  Status sent = co_await send_record(out, complete);
  co_return sent;
}

asio::awaitable<Status> serve_watch(ServerContext& ctx, const protocol::Request::WatchDir& request,
                                    framing::ByteReader& in, framing::ByteWriter& out) {
  using namespace asio::experimental::awaitable_operators;
  auto watch = start_watch(ctx, request.path);
  if (!watch) {
    Status sent = co_await refuse(out, std::move(watch).error());
    co_return sent;
  }
  auto executor = co_await asio::this_coro::executor;
  // Counted until the kernel watch below is closed.
  ctx.active_watches.add();
  struct Release {
    WatchCounter& counter;
    ~Release() { counter.remove(); }
  } release{ctx.active_watches};
  asio::posix::stream_descriptor notify(executor, watch->fd);  // closed when the watch ends
  const std::string folder = watch->folder;
  Response started{Response::WatchStarted{folder}};
  if (Status sent = co_await send_record(out, started); !sent) co_return sent;

  Status outcome = ok_status();
  // Ends the watch when the client finishes or resets its side: cancelling the kernel
  // read lets the event pump return.
  auto client_gone = [&]() -> asio::awaitable<void> {
    std::array<std::uint8_t, 256> sink{};
    for (;;) {
      Result<std::size_t> n = co_await in.read_some(sink);
      if (!n || *n == 0) break;
    }
    std::error_code ignored;
    notify.cancel(ignored);
  };
  auto pump = [&]() -> asio::awaitable<void> {
    EventTranslator translator(folder);
    std::vector<std::uint8_t> raw(64 * 1024);
    std::vector<WatchEvent> events;
    bool gone = false;
    for (;;) {
      std::error_code ec;
      std::size_t n = co_await notify.async_read_some(asio::buffer(raw), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;  // cancelled: the client went away
      events.clear();
      translator.translate(std::span(raw).first(n), events, gone);
      if (translator.has_pending()) {
        // The second half of a rename may still be on its way: wait for it briefly, then
        // report a move out of the folder.
        asio::steady_timer grace(executor, MOVE_PAIR_GRACE);
        std::error_code wait_ec, timer_ec;
        auto readable = notify.async_wait(asio::posix::stream_descriptor::wait_read,
                                          asio::redirect_error(asio::use_awaitable, wait_ec));
        auto expired = grace.async_wait(asio::redirect_error(asio::use_awaitable, timer_ec));
        auto race = std::move(readable) || std::move(expired);
        auto first = co_await std::move(race);
        if (first.index() == 1) translator.flush_pending(events);
      }
      for (const auto& event : events) {
        Status w = co_await send_record(out, event);
        if (!w) {
          outcome = w;
          co_return;
        }
      }
    }
  };
  co_await (client_gone() && pump());
  co_return outcome;
}

}  // namespace orvexa::test_server
