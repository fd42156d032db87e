// Uploads: one local file, or a local folder with everything below it, to the server.

#include "framing/frame.hpp"
#include "net/chunk_io.hpp"
#include "net/read_ahead.hpp"
#include "net/rpc.hpp"
#include "net/transfer_io.hpp"
#include "net/transfers.hpp"
#include "platform/native_file.hpp"
#include "quic/quic.hpp"
#include "remote_path/remote_path.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <optional>
#include <vector>
#include <utility>

namespace orvexa::net {

namespace fs = std::filesystem;
using protocol::Request;
using protocol::Response;

namespace {

// The frames of one file being sent: the current one is on its way to the server while the
// file is read into the spare. A frame sent is lent to the stream, which keeps it until the
// server has it; its buffer then comes back to the pool for a later chunk. The last frame
// sent is never filled again.
class FramePair {
 public:
  FramePair(ChunkFramePool& pool, ChunkFrame first) : pool_(pool), current_(std::move(first)) {}
  ChunkFrame& current() { return current_; }
  ChunkFrame& spare() {
    if (!spare_) spare_.emplace(pool_.take());
    return *spare_;
  }
  // After current() was sent: the spare becomes current.
  void swap() {
    current_ = std::move(spare());
    spare_.reset();
  }

 private:
  ChunkFramePool& pool_;
  ChunkFrame current_;
  std::optional<ChunkFrame> spare_;
};

// Counters of the file being sent within its transfer.
struct FileProgress {
  std::uint64_t& done;  // the transfer's bytes so far, shared by the files in flight
  std::uint64_t total;  // the transfer's total
  std::uint64_t file_done = 0;
  void add(std::uint64_t n) {
    done += n;
    file_done += n;
  }
};

// The pause points of files sent side by side: one of them waits and reports Paused, the
// others wait for it, so a paused transfer still reports once per poll. Every user runs on
// the transfer task's strand.
class PauseGate {
 public:
  PauseGate(TransferReporter& reporter, const asio::any_io_executor& ex)
      : reporter_(reporter), wake_(ex, asio::steady_timer::time_point::max()) {}

  asio::awaitable<bool> pause_point(std::uint64_t done, std::uint64_t total) {
    while (polling_) {
      asio::error_code ignored;
      co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (!reporter_.control().is_paused()) co_return reporter_.control().is_cancelled();
    // Also when an interrupted wait unwinds: the other lanes must not wait for ever.
    struct Polling {
      PauseGate& gate;
      explicit Polling(PauseGate& g) : gate(g) { gate.polling_ = true; }
      ~Polling() {
        gate.polling_ = false;
        gate.wake_.cancel();
      }
    } polling(*this);
    auto wait = reporter_.pause_point(done, total);
    co_return co_await std::move(wait);
  }

 private:
  TransferReporter& reporter_;
  asio::steady_timer wake_;
  bool polling_ = false;
};

asio::awaitable<Result<OpenedLocal>> open_on_pool(asio::thread_pool& pool, const fs::path& local,
                                                  ChunkFramePool& frames, TransferScope scope) {
  auto job = [&local, &frames, scope]() { return open_local(local, frames.take(), scope); };
  auto wait = detail::on_pool(pool, std::move(job));
  co_return co_await std::move(wait);
}

asio::awaitable<Result<std::size_t>> read_on_pool(asio::thread_pool& pool, platform::NativeFile& file,
                                                  std::span<std::uint8_t> buf) {
  auto job = [&file, buf]() -> Result<std::size_t> {
    std::error_code ec;
    std::size_t n = file.read_some(buf, ec);
    if (ec) return detail::system_error(ec);
    return n;
  };
  auto wait = detail::on_pool(pool, std::move(job));
  co_return co_await std::move(wait);
}

// Seals and writes a whole chunk frame, lending it to the stream; a failure reads as a
// frame write failure.
asio::awaitable<Status> write_chunk(quic::Stream& stream, ChunkFrame& frame, std::size_t n, bool eof) {
  auto bytes = frame.seal(n, eof);
  auto write = framing::write_frame_shared(stream, frame.share(), bytes);
  framing::FrameStatus sent = co_await std::move(write);
  if (!sent) co_return sent.error().to_error();
  co_return ok_status();
}

// Opens the file's stream and asks the server to take the file.
asio::awaitable<Result<std::shared_ptr<quic::Stream>>> open_write_stream(ConnectionHandle conn, RemotePath remote,
                                                                         std::uint64_t size) {
  Result<std::shared_ptr<quic::Stream>> opened = co_await conn->open_stream();
  if (!opened) co_return std::move(opened).error();
  std::shared_ptr<quic::Stream> stream = std::move(*opened);
  const Request request{Request::StreamWrite{std::move(remote), 0, true, size}};
  framing::FrameStatus sent = co_await framing::write_frame(*stream, request);
  if (!sent) co_return sent.error().to_error();
  framing::FrameResult<Response> reply = co_await framing::read_frame<Response>(*stream);
  Result<Response::WriteReady> ready = expect_reply<Response::WriteReady>(std::move(reply), unexpected::WRITE);
  if (!ready) co_return std::move(ready).error();
  co_return stream;
}

// Ends the file's stream and reads the server's count of bytes written.
asio::awaitable<Result<std::uint64_t>> finish_write(quic::Stream& stream) {
  auto exchange = finish_and_read_reply(stream);
  Result<Response> reply = co_await std::move(exchange);
  Result<Response::WriteComplete> complete =
      expect_reply<Response::WriteComplete>(std::move(reply), unexpected::WRITE_COMPLETION);
  if (!complete) co_return std::move(complete).error();
  co_return complete->bytes_written;
}

enum class Body { Sent, Cancelled };

// Sends the file's chunks, the first `n` bytes of which are already in the current frame.
// The chunk that reaches `eof_at` bytes carries eof; a read of nothing ends the file early.
// On a cancel the stream's sending side is reset and Cancelled reported.
asio::awaitable<Result<Body>> send_file_body(TransferLink link, PauseGate& gate, quic::Stream& stream,
                                             platform::NativeFile& file, FramePair& frames, std::size_t n,
                                             std::uint64_t eof_at, FileProgress& progress) {
  for (;;) {
    auto pause = gate.pause_point(progress.done, progress.total);
    if (co_await std::move(pause)) {
      stream.reset(0);
      link.reporter.report_cancelled(progress.done, progress.total);
      co_return Body::Cancelled;
    }
    if (n == 0) {
      auto send = write_chunk(stream, frames.current(), 0, true);
      Status sent = co_await std::move(send);
      if (!sent) co_return std::move(sent).error();
      co_return Body::Sent;
    }
    progress.add(n);
    const bool eof = progress.file_done >= eof_at;
    auto send = write_chunk(stream, frames.current(), n, eof);
    if (eof) {
      Status sent = co_await std::move(send);
      if (!sent) co_return std::move(sent).error();
      link.reporter.chunk_handled(progress.done, progress.total, ChunkPlace::EndOfFile);
      co_return Body::Sent;
    }
    // The next chunk is read while this one goes out.
    auto read = read_on_pool(link.pool, file, frames.spare().data());
    auto joined = detail::both(std::move(send), std::move(read));
    auto [sent, next] = co_await std::move(joined);
    if (!sent) co_return std::move(sent).error();
    if (!next) co_return std::move(next).error();
    link.reporter.chunk_handled(progress.done, progress.total, ChunkPlace::Inside);
    frames.swap();
    n = *next;
  }
}

// The files of a folder upload, sent by one or more lanes that take the next file in
// plan order. The first failure or a cancel stops every lane at its next pause point.
struct FolderRun {
  // Enough files in flight to cover the two round trips each file waits for (its write
  // request, then its completion) on a distant server.
  static constexpr std::size_t LANES = 64;

  FolderRun(TransferLink link_in, const UploadPlan& plan_in, const asio::any_io_executor& ex)
      : link(std::move(link_in)), plan(plan_in), executor(ex), gate(link.reporter, ex) {}

  TransferLink link;
  const UploadPlan& plan;
  asio::any_io_executor executor;
  PauseGate gate;
  ChunkFramePool frames{protocol::TRANSFER_CHUNK_SIZE};
  std::uint64_t done = 0;
  std::uint64_t files = 0;
  bool cancelled = false;
  std::optional<Error> failure;

  bool stopped() const { return cancelled || failure.has_value(); }

  // Sends file `i` alone.
  asio::awaitable<void> alone(std::size_t i) {
    const UploadPlan::File& file = plan.files[i];
    auto pause = paused_or_cancelled();
    if (co_await std::move(pause)) co_return;
    auto open = open_on_pool(link.pool, file.local, frames, TransferScope::Folder);
    Result<OpenedLocal> opened = co_await std::move(open);
    auto send = send_one(file, std::move(opened));
    co_await std::move(send);
  }

  // Sends files [from, to) on LANES lanes at once, opened ahead of their turn.
  asio::awaitable<void> side_by_side(std::size_t from, std::size_t to) {
    std::vector<fs::path> locals;
    for (std::size_t i = from; i < to; ++i) locals.push_back(plan.files[i].local);
    FileReadAhead ahead(link.pool, executor, frames, std::move(locals));
    std::vector<asio::awaitable<void>> work;
    for (std::size_t k = 0; k < std::min(LANES, to - from); ++k) work.push_back(lane(ahead, from));
    auto all = all_of(work, 0, work.size());
    co_await std::move(all);
    auto stopping = ahead.stop();
    co_await std::move(stopping);
  }

 private:
  static asio::awaitable<void> all_of(std::vector<asio::awaitable<void>>& work, std::size_t lo, std::size_t hi) {
    using namespace asio::experimental::awaitable_operators;
    if (hi - lo == 1) {
      co_await std::move(work[lo]);
      co_return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    auto left = all_of(work, lo, mid);
    auto right = all_of(work, mid, hi);
    auto joined = std::move(left) && std::move(right);
    co_await std::move(joined);
  }

  asio::awaitable<bool> paused_or_cancelled() {
    auto pause = gate.pause_point(done, plan.total);
    if (co_await std::move(pause)) cancelled = true;
    co_return stopped();
  }

  asio::awaitable<void> lane(FileReadAhead& ahead, std::size_t from) {
    while (!stopped()) {
      auto pause = paused_or_cancelled();
      if (co_await std::move(pause)) break;
      auto take = ahead.take_next();
      std::optional<FileReadAhead::Next> next = co_await std::move(take);
      if (!next || stopped()) break;
      auto send = send_one(plan.files[from + next->index], std::move(next->opened));
      co_await std::move(send);
    }
  }

  asio::awaitable<void> send_one(const UploadPlan::File& file, Result<OpenedLocal> opened) {
    auto send = send_opened(file, std::move(opened));
    Result<Body> body = co_await std::move(send);
    if (!body) {
      if (!failure) failure = std::move(body).error();
    } else if (*body == Body::Cancelled) {
      cancelled = true;
    }
  }

  asio::awaitable<Result<Body>> send_opened(const UploadPlan::File& file, Result<OpenedLocal> opened) {
    if (!opened) co_return std::move(opened).error();
    // One interrupt for the whole file: a cancel ends whichever wait it is in.
    auto send = link.interrupt.run(send_file(file, std::move(*opened)));
    std::optional<Result<Body>> sent = co_await std::move(send);
    if (!sent) co_return interrupted_by_cancel();
    if (*sent && **sent == Body::Sent) ++files;
    co_return std::move(*sent);
  }

  // A file from its request to the server's count of bytes written.
  asio::awaitable<Result<Body>> send_file(const UploadPlan::File& file, OpenedLocal opened) {
    auto request = open_write_stream(link.conn, file.remote, file.size);
    Result<std::shared_ptr<quic::Stream>> stream = co_await std::move(request);
    if (!stream) co_return std::move(stream).error();
    FileProgress progress{done, plan.total};
    FramePair pair(frames, std::move(opened.frame));
    auto send = send_file_body(link, gate, **stream, opened.file, pair, opened.first, file.size, progress);
    Result<Body> body = co_await std::move(send);
    if (!body || *body == Body::Cancelled) co_return body;
    auto finish = finish_write(**stream);
    Result<std::uint64_t> written = co_await std::move(finish);
    if (!written) co_return std::move(written).error();
    co_return Body::Sent;
  }
};

}  // namespace

UploadPlan plan_upload(const fs::path& local_root, const RemotePath& remote_root) {
  UploadPlan plan;
  plan.folders.push_back(remote_root);
  std::error_code ec;
  std::vector<fs::directory_iterator> stack;
  fs::directory_iterator top(local_root, ec);
  if (ec) return plan;
  stack.push_back(std::move(top));
  const fs::directory_iterator end;
  while (!stack.empty()) {
    if (stack.back() == end) {
      stack.pop_back();
      continue;
    }
    const fs::directory_entry entry = *stack.back();
    stack.back().increment(ec);
    if (ec) {
      stack.back() = end;  // the rest of an unreadable folder is skipped
      ec.clear();
    }
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    const fs::path relative = entry.path().lexically_relative(local_root);
    if (relative.empty()) continue;
    if (fs::is_directory(status)) {
      plan.folders.push_back(remote_path::join_remote_rel(remote_root, relative));
      fs::directory_iterator below(entry.path(), ec);
      if (!ec) stack.push_back(std::move(below));
      ec.clear();
    } else if (fs::is_regular_file(status)) {
      std::uint64_t size = entry.file_size(ec);
      if (ec) {
        size = 0;
        ec.clear();
      }
      plan.files.push_back({entry.path(), remote_path::join_remote_rel(remote_root, relative), size});
      plan.total += size;
    }
  }
  return plan;
}

asio::awaitable<Result<TransferCounts>> upload_single_file(TransferLink link, fs::path local, RemotePath remote) {
  ChunkFramePool pool(protocol::TRANSFER_CHUNK_SIZE);
  auto open = open_on_pool(link.pool, local, pool, TransferScope::SingleFile);
  Result<OpenedLocal> opened = co_await std::move(open);
  if (!opened) co_return std::move(opened).error();
  const std::uint64_t size = opened->size;

  auto request = link.interrupt.run(open_write_stream(link.conn, std::move(remote), size));
  std::optional<Result<std::shared_ptr<quic::Stream>>> answered = co_await std::move(request);
  if (!answered) co_return interrupted_by_cancel();
  Result<std::shared_ptr<quic::Stream>> stream = std::move(*answered);
  if (!stream) co_return std::move(stream).error();

  link.reporter.start_clock();
  std::uint64_t done = 0;
  FileProgress progress{done, size};
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  PauseGate gate(link.reporter, executor);
  FramePair frames(pool, std::move(opened->frame));
  // One interrupt for the whole chunk loop: a cancel ends whichever wait it is in.
  auto send =
      link.interrupt.run(send_file_body(link, gate, **stream, opened->file, frames, opened->first, size, progress));
  std::optional<Result<Body>> sent = co_await std::move(send);
  Result<Body> body = sent ? std::move(*sent) : Result<Body>(interrupted_by_cancel());
  if (!body) co_return std::move(body).error();
  if (*body == Body::Cancelled) co_return TransferCounts{done, size};

  auto finish = link.interrupt.run(finish_write(**stream));
  std::optional<Result<std::uint64_t>> written = co_await std::move(finish);
  if (!written) co_return interrupted_by_cancel();
  if (!*written) co_return std::move(*written).error();
  co_return TransferCounts{**written, size};
}

asio::awaitable<Result<FolderCounts>> upload_directory_recursive(TransferLink link, fs::path local,
                                                                 RemotePath remote) {
  auto plan_job = [local, remote]() -> Result<UploadPlan> { return plan_upload(local, remote); };
  auto planning = detail::on_pool(link.pool, std::move(plan_job));
  Result<UploadPlan> plan = co_await std::move(planning);
  if (!plan) co_return std::move(plan).error();

  for (const RemotePath& folder : plan->folders) {
    Request request{Request::CreateDir{folder}};
    auto rpc = link.interrupt.run(send_rpc(link.conn, std::move(request)));
    std::optional<Result<Response>> answered = co_await std::move(rpc);
    if (!answered) co_return interrupted_by_cancel();
    Result<Response> reply = std::move(*answered);
    Result<Response::Ok> created = expect_reply<Response::Ok>(std::move(reply), unexpected::CREATE_DIR);
    if (!created) co_return std::move(created).error();
  }

  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  FolderRun run(link, *plan, executor);
  link.reporter.start_clock();
  std::size_t i = 0;
  while (i < plan->files.size() && !run.stopped()) {
    // A run of small files goes out side by side; a large file alone.
    std::size_t j = i;
    while (j < plan->files.size() && plan->files[j].size <= protocol::TRANSFER_CHUNK_SIZE) ++j;
    if (j - i >= 2) {
      auto lanes = run.side_by_side(i, j);
      co_await std::move(lanes);
      i = j;
    } else {
      auto lane = run.alone(i);
      co_await std::move(lane);
      ++i;
    }
  }
  if (run.failure) co_return std::move(*run.failure);
  if (run.cancelled) link.reporter.report_cancelled(run.done, plan->total);
  co_return FolderCounts{{run.done, plan->total}, run.files};
}

namespace {

asio::awaitable<TransferEnding> upload_work(TransferLink link, fs::path local, RemotePath remote) {
  // A path whose kind cannot be read goes the single-file way and fails at the open.
  auto kind_job = [local]() -> Result<bool> {
    std::error_code ec;
    return fs::is_directory(local, ec);
  };
  auto kind = detail::on_pool(link.pool, std::move(kind_job));
  Result<bool> is_dir = co_await std::move(kind);
  if (is_dir.ok() && *is_dir) {
    auto run = upload_directory_recursive(link, local, std::move(remote));
    Result<FolderCounts> outcome = co_await std::move(run);
    if (!outcome) co_return TransferEnding{std::move(outcome).error(), ""};
    co_return TransferEnding{outcome->counts, fmt::format("Uploaded folder ({} file(s))", outcome->files)};
  }
  auto run = upload_single_file(link, local, std::move(remote));
  Result<TransferCounts> outcome = co_await std::move(run);
  co_return TransferEnding{std::move(outcome), "Upload completed"};
}

}  // namespace

void RemoteBackend::start_upload(std::uint64_t id, std::filesystem::path local_path, RemotePath remote_path,
                                 TransferControl control) {
  auto conn = current_conn();
  if (!conn) {
    emit(BackendEvent::Error{"Not connected to server — cannot start upload."});
    return;
  }
  // On the connection's strand: the files it sends side by side share its state, and each
  // wait on a stream starts and ends without a hand-off between threads.
  const asio::any_io_executor strand = conn->executor();
  auto interrupt = std::make_unique<CancelInterrupt>(strand, control);
  TransferStart start{std::move(conn), task_context(), &runtime_->blocking_pool(), transfer_clock_, id,
                      std::move(control), std::move(interrupt)};
  std::string label = text::path_to_utf8(local_path);
  auto work = [local = std::move(local_path), remote = std::move(remote_path)](TransferLink link) mutable {
    return upload_work(link, std::move(local), std::move(remote));
  };
  auto task = [start = std::move(start), label = std::move(label), work = std::move(work)]() mutable {
    return run_transfer(std::move(start), TransferDirection::Upload, std::move(label), std::move(work));
  };
  spawn_detached(strand, std::move(task));
}

}  // namespace orvexa::net

namespace orvexa::net {

void RemoteBackend::set_transfer_clock(std::shared_ptr<TransferClock> clock) { transfer_clock_ = std::move(clock); }

}  // namespace orvexa::net
