// Downloads: one remote file, or a remote folder with everything below it, to the local
// disk. Each file is written to a temporary file beside its destination and renamed into
// place once complete, so a cancel or a failure never destroys a file that was there.

#include "framing/frame.hpp"
#include "local_fs/local_fs.hpp"
#include "net/chunk_io.hpp"
#include "net/local_target.hpp"
#include "net/rpc.hpp"
#include "net/transfer_io.hpp"
#include "net/transfers.hpp"
#include "net/whole_files.hpp"
#include "net/write_behind.hpp"
#include "platform/native_file.hpp"
#include "platform/native_fs.hpp"
#include "quic/quic.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_set>
#include <utility>

namespace orvexa::net {

namespace fs = std::filesystem;
using protocol::Request;
using protocol::Response;

namespace {

// Small files of a folder download asked for ahead of the one being written: enough to
// keep the server busy across a long round trip, few enough that what waits stays small.
constexpr std::size_t AHEAD_FILES = 64;
constexpr std::uint64_t AHEAD_BYTES = 16u << 20;

// Opens the file's stream and asks for the whole file; its announced size on success.
asio::awaitable<Result<std::uint64_t>> request_read(ConnectionHandle conn, RemotePath remote,
                                                    std::shared_ptr<quic::Stream>& stream_out) {
  Result<std::shared_ptr<quic::Stream>> opened = co_await conn->open_stream();
  if (!opened) co_return std::move(opened).error();
  std::shared_ptr<quic::Stream> stream = std::move(*opened);
  const Request request{Request::StreamRead{std::move(remote), 0, std::nullopt}};
  framing::FrameStatus sent = co_await framing::write_frame(*stream, request);
  if (!sent) co_return sent.error().to_error();
  auto exchange = finish_and_read_reply(*stream);
  Result<Response> reply = co_await std::move(exchange);
  Result<Response::StreamMeta> meta = expect_reply<Response::StreamMeta>(std::move(reply), unexpected::STREAM_META);
  if (!meta) co_return std::move(meta).error();
  stream_out = std::move(stream);
  co_return meta->total_size;
}

enum class Body { Whole, Cancelled };

// Reads the chunks of the stream after `first` (already read into the ring, its pause
// point passed) into the ring while `behind` writes them, until one carries eof. Stops,
// with nothing more written, at a pause point that sees the cancel. Whatever way it ends,
// the caller stops `behind` before it touches the file or the progress.
asio::awaitable<Result<Body>> receive_file_body(TransferLink link, quic::Stream& stream, WriteBehind& behind,
                                                DownloadProgress& progress,
                                                framing::FrameResult<ChunkView> first) {
  bool all_read = !first || first->eof;
  behind.push(std::move(first));
  for (;;) {
    std::optional<WriteBehind::Stop> stop = behind.poll();
    if (!stop && (all_read || !behind.has_room())) {
      auto waiting = behind.wait();
      stop = co_await std::move(waiting);
    }
    if (!stop || *stop == WriteBehind::Stop::Room) {
      if (all_read || !behind.has_room()) continue;
      auto next = read_chunk(stream, behind.next_buffer());
      framing::FrameResult<ChunkView> chunk = co_await std::move(next);
      all_read = !chunk || chunk->eof;
      behind.push(std::move(chunk));
      continue;
    }
    switch (*stop) {
      case WriteBehind::Stop::Paused: {
        auto pause = link.reporter.pause_point(progress.done(), progress.total);
        if (co_await std::move(pause)) co_return Body::Cancelled;
        behind.resume();
        break;
      }
      case WriteBehind::Stop::ReadError:
      case WriteBehind::Stop::WriteError: co_return behind.error();
      case WriteBehind::Stop::Finished: co_return Body::Whole;
      case WriteBehind::Stop::Room: break;
    }
  }
}

// After the first chunk of a file was read into ring.at(0) and its pause point passed:
// the file from its temporary to its rename into place.
asio::awaitable<Result<Body>> write_file(TransferLink link, quic::Stream& stream, const fs::path& local,
                                         TransferScope scope, ChunkRing& ring, DownloadProgress& progress,
                                         framing::FrameResult<ChunkView> first) {
  if (!first) co_return first.error().to_error();
  if (first->eof) {
    // A file that came whole in its first chunk is written in one trip to the pool.
    const std::span<const std::uint8_t> data = first->data;
    auto whole_job = [&local, scope, data]() { return write_whole_file(local, scope, data); };
    auto whole = detail::on_pool(link.pool, std::move(whole_job));
    Status written = co_await std::move(whole);
    if (!written) co_return std::move(written).error();
    progress.file_done += data.size();
    link.reporter.chunk_handled(progress.done(), progress.total, ChunkPlace::EndOfFile);
    co_return Body::Whole;
  }

  auto create_job = [&local, scope]() { return create_target(local, scope); };
  auto create = detail::on_pool(link.pool, std::move(create_job));
  Result<LocalTarget> target = co_await std::move(create);
  if (!target) co_return std::move(target).error();

  // One interrupt for the whole chunk loop: a cancel ends whichever wait it is in.
  WriteBehind behind(link.pool, co_await asio::this_coro::executor, target->file, ring, link.reporter, progress);
  auto receive = link.interrupt.run(receive_file_body(link, stream, behind, progress, std::move(first)));
  std::optional<Result<Body>> received = co_await std::move(receive);
  // A write still going on after a failure or a cancel ends before the file is dropped.
  auto stopping = behind.stop();
  co_await std::move(stopping);
  Result<Body> body = received ? std::move(*received) : Result<Body>(interrupted_by_cancel());
  if (!body || *body == Body::Cancelled) {
    stream.stop_sending(0);
    auto discard_job = [&target]() -> Status {
      discard_target(*target);
      return ok_status();
    };
    auto discard = detail::on_pool(link.pool, std::move(discard_job));
    (void)co_await std::move(discard);
    if (body) link.reporter.report_cancelled(progress.done(), progress.total);
    co_return body;
  }
  auto complete_job = [&target]() { return complete_target(*target); };
  auto complete = detail::on_pool(link.pool, std::move(complete_job));
  Status completed = co_await std::move(complete);
  if (!completed) co_return std::move(completed).error();
  co_return Body::Whole;
}

// One file from its request to its rename into place. A single-file download takes the
// size the server announces as its total and makes the missing folders above the file.
asio::awaitable<Result<Body>> fetch_file(TransferLink link, RemotePath remote, const fs::path& local,
                                         TransferScope scope, ChunkRing& ring, DownloadProgress& progress) {
  std::shared_ptr<quic::Stream> stream;
  auto request = link.interrupt.run(request_read(link.conn, std::move(remote), stream));
  std::optional<Result<std::uint64_t>> announced = co_await std::move(request);
  if (!announced) co_return interrupted_by_cancel();
  if (!*announced) co_return std::move(*announced).error();
  if (scope == TransferScope::SingleFile) {
    progress.total = **announced;
    link.reporter.start_clock();
  }

  auto read_first = link.interrupt.run(read_chunk(*stream, ring.at(0)));
  std::optional<framing::FrameResult<ChunkView>> first_read = co_await std::move(read_first);
  if (!first_read) co_return interrupted_by_cancel();
  auto pause = link.reporter.pause_point(progress.done(), progress.total);
  if (co_await std::move(pause)) {
    // The server stops sending once the stream is dropped; nothing local exists yet.
    stream->stop_sending(0);
    link.reporter.report_cancelled(progress.done(), progress.total);
    co_return Body::Cancelled;
  }
  auto write = write_file(link, *stream, local, scope, ring, progress, std::move(*first_read));
  co_return co_await std::move(write);
}

// A small file of a folder download whose request went out before its turn, so that the
// server's reply and its data are on their way while earlier files are written. The
// download task and the request run on the task's strand, which is what makes the plain
// fields safe.
struct Ahead {
  Ahead(const asio::any_io_executor& ex, std::uint64_t planned, std::unique_ptr<ChunkBuffer> buf)
      : size(planned), buffer(std::move(buf)), wake(ex, asio::steady_timer::time_point::max()) {}
  std::uint64_t size;
  bool ready = false;
  std::shared_ptr<quic::Stream> stream;
  std::optional<Result<std::uint64_t>> announced;
  std::unique_ptr<ChunkBuffer> buffer;
  std::optional<framing::FrameResult<ChunkView>> first;  // read into `buffer` once announced
  asio::steady_timer wake;
};

asio::awaitable<void> ask_ahead(ConnectionHandle conn, RemotePath remote, std::shared_ptr<Ahead> ahead) {
  auto request = request_read(std::move(conn), std::move(remote), ahead->stream);
  Result<std::uint64_t> announced = co_await std::move(request);
  if (announced) {
    auto read = read_chunk(*ahead->stream, *ahead->buffer);
    ahead->first.emplace(co_await std::move(read));
  }
  ahead->announced.emplace(std::move(announced));
  ahead->ready = true;
  ahead->wake.cancel();
}

asio::awaitable<bool> answered(Ahead& ahead) {
  while (!ahead.ready) {
    asio::error_code ignored;
    co_await ahead.wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  co_return true;
}

struct DownloadPlan {
  struct File {
    RemotePath remote;
    fs::path local;
    std::uint64_t size = 0;
  };
  std::vector<fs::path> folders;
  std::vector<File> files;
  std::uint64_t total = 0;
  bool cancelled = false;
};

// A folder's identity for loop detection: its path without trailing separators.
std::string folder_key(const RemotePath& path) {
  std::string key = path.str();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// Lists the remote tree depth first. Names that are not one plain file name are skipped,
// so every local path stays inside `local`.
asio::awaitable<Result<DownloadPlan>> plan_download(TransferLink link, RemotePath remote, fs::path local) {
  struct Pending {
    RemotePath remote;
    fs::path local;
    std::size_t depth = 0;
  };
  DownloadPlan plan;
  plan.folders.push_back(local);
  std::vector<Pending> pending;
  pending.push_back(Pending{remote, local, 0});
  std::unordered_set<std::string> seen{folder_key(remote)};
  while (!pending.empty()) {
    Pending folder = std::move(pending.back());
    pending.pop_back();
    if (link.reporter.control().is_cancelled()) {
      plan.cancelled = true;
      co_return plan;
    }
    Request request{Request::ListDir{folder.remote, true}};
    auto rpc = link.interrupt.run(send_rpc(link.conn, std::move(request)));
    std::optional<Result<Response>> answered = co_await std::move(rpc);
    if (!answered) co_return interrupted_by_cancel();
    Result<Response> reply = std::move(*answered);
    Result<Response::DirListing> listing = expect_reply<Response::DirListing>(std::move(reply), unexpected::LISTING);
    if (!listing) co_return std::move(listing).error();
    for (protocol::FileEntry& entry : listing->entries) {
      Result<fs::path> target = local_fs::local_download_target(folder.local, entry.name);
      if (!target) continue;
      fs::path entry_local = std::move(*target);
      if (entry.kind == protocol::EntryKind::File) {
        plan.total += entry.size;
        plan.files.push_back({std::move(entry.path), std::move(entry_local), entry.size});
      } else if (entry.kind == protocol::EntryKind::Directory) {
        if (folder.depth + 1 > MAX_FOLDER_DEPTH) {
          co_return Error(fmt::format("remote folder tree deeper than {} levels at {}", MAX_FOLDER_DEPTH, entry.path));
        }
        if (!seen.insert(folder_key(entry.path)).second) {
          co_return Error(fmt::format("remote folder {} is listed inside its own tree", entry.path));
        }
        plan.folders.push_back(entry_local);
        pending.push_back(Pending{std::move(entry.path), std::move(entry_local), folder.depth + 1});
      }
    }
  }
  co_return plan;
}

// The files of a folder download, in plan order. Runs of small files are asked for ahead
// and handed whole to `writer`; a large file goes the single-file way, after every file
// before it is written.
class FolderFetch {
 public:
  FolderFetch(TransferLink link, DownloadPlan& plan, const asio::any_io_executor& ex, FolderProgress& progress)
      : link_(std::move(link)), plan_(plan), executor_(ex), progress_(progress),
        writer_(link_.pool, ex, link_.reporter, progress) {}

  asio::awaitable<Result<Body>> run() {
    auto fetch = fetch_all();
    Result<Body> body = co_await std::move(fetch);
    auto stopping = writer_.stop();
    co_await std::move(stopping);
    co_return body;
  }

 private:
  // A pause point. The writer owns the reporter while it writes, and holds its next file
  // when it sees a pause or a cancel, so the pause point waits for it: the counters then
  // stand where a loop that writes file after file would have them.
  asio::awaitable<Result<bool>> pause_point() {
    const TransferControl& control = link_.reporter.control();
    if (!control.is_paused() && !control.is_cancelled()) {
      writer_.resume();  // held for a pause that is over already
      co_return false;
    }
    auto drain = writer_.drain();
    Status drained = co_await std::move(drain);
    if (!drained) co_return std::move(drained).error();
    auto pause = link_.reporter.pause_point(progress_.done, progress_.total);
    if (!co_await std::move(pause)) {
      writer_.resume();
      co_return false;
    }
    link_.reporter.report_cancelled(progress_.done, progress_.total);
    co_return true;
  }

  // Waits until the writer has written every file handed to it; true when a cancel was
  // seen at a pause point on the way.
  asio::awaitable<Result<bool>> settle() {
    for (;;) {
      auto drain = writer_.drain();
      Status drained = co_await std::move(drain);
      if (!drained) co_return std::move(drained).error();
      if (!writer_.held()) co_return false;
      auto pause = pause_point();
      Result<bool> cancelled = co_await std::move(pause);
      if (!cancelled || *cancelled) co_return cancelled;
    }
  }

  bool small(std::size_t i) const { return plan_.files[i].size <= protocol::TRANSFER_CHUNK_SIZE; }

  // Asks for small file `i` if it was not yet, and for the ones after it while the files
  // and bytes in flight allow it.
  void ask_ahead_of(std::size_t i) {
    asked_ = std::max(asked_, i);
    while (asked_ < plan_.files.size() && small(asked_) && asked_ <= i + AHEAD_FILES) {
      const std::uint64_t size = plan_.files[asked_].size;
      const std::size_t files = ahead_.size() + writer_.queued_files();
      const std::uint64_t bytes = ahead_bytes_ + writer_.queued_bytes();
      if (asked_ > i && (files >= AHEAD_FILES || bytes + size > AHEAD_BYTES)) break;
      auto next = std::make_shared<Ahead>(executor_, size, writer_.spare_buffer());
      auto ask = net::ask_ahead(link_.conn, plan_.files[asked_].remote, next);
      asio::co_spawn(executor_, std::move(ask), asio::detached);
      ahead_.push_back(std::move(next));
      ahead_bytes_ += size;
      ++asked_;
    }
  }

  asio::awaitable<Result<Body>> fetch_all() {
    for (std::size_t i = 0; i < plan_.files.size(); ++i) {
      auto pause = pause_point();
      Result<bool> cancelled = co_await std::move(pause);
      if (!cancelled) co_return std::move(cancelled).error();
      if (*cancelled) co_return Body::Cancelled;
      if (writer_.failed()) break;
      auto fetch = small(i) ? fetch_small(i) : fetch_large(i);
      Result<Body> body = co_await std::move(fetch);
      if (!body || *body == Body::Cancelled) co_return body;
    }
    auto settling = settled();
    co_return co_await std::move(settling);
  }

  // What settle() comes to as the end of a file's fetch.
  asio::awaitable<Result<Body>> settled() {
    auto settling = settle();
    Result<bool> cancelled = co_await std::move(settling);
    if (!cancelled) co_return std::move(cancelled).error();
    co_return *cancelled ? Body::Cancelled : Body::Whole;
  }

  asio::awaitable<Result<Body>> fetch_small(std::size_t i) {
    // What waits for the disk counts against what may be asked for.
    while (writer_.queued_files() >= AHEAD_FILES || writer_.queued_bytes() >= AHEAD_BYTES) {
      if (writer_.failed()) co_return Body::Whole;  // fetch_all ends with the failure
      if (writer_.held()) {
        auto pause = pause_point();
        Result<bool> cancelled = co_await std::move(pause);
        if (!cancelled) co_return std::move(cancelled).error();
        if (*cancelled) co_return Body::Cancelled;
        continue;
      }
      auto written = writer_.wait();
      co_await std::move(written);
    }
    ask_ahead_of(i);
    std::shared_ptr<Ahead> mine = std::move(ahead_.front());
    ahead_.pop_front();
    ahead_bytes_ -= mine->size;
    auto answer = link_.interrupt.run(answered(*mine));
    if (!co_await std::move(answer)) co_return interrupted_by_cancel();
    if (!*mine->announced) co_return std::move(*mine->announced).error();
    framing::FrameResult<ChunkView> first = std::move(*mine->first);
    auto pause = pause_point();
    Result<bool> cancelled = co_await std::move(pause);
    if (!cancelled) co_return std::move(cancelled).error();
    if (*cancelled) {
      mine->stream->stop_sending(0);
      co_return Body::Cancelled;
    }
    if (!first) co_return first.error().to_error();
    if (first->eof) {
      writer_.push(plan_.files[i].local, std::move(mine->buffer), first->data);
      co_return Body::Whole;
    }
    // The file grew past one chunk since it was listed: the rest streams as a large file's.
    auto settling = settled();
    Result<Body> before = co_await std::move(settling);
    if (!before || *before == Body::Cancelled) {
      mine->stream->stop_sending(0);
      co_return before;
    }
    const std::size_t n = first->data.size();
    ChunkBuffer& head = ring_.at(0);
    std::memcpy(head.room(n).data(), first->data.data(), n);
    framing::FrameResult<ChunkView> moved(ChunkView{std::span<const std::uint8_t>(head.data(), n), false});
    DownloadProgress progress{progress_.done, progress_.total, 0};
    auto write = write_file(link_, *mine->stream, plan_.files[i].local, TransferScope::Folder, ring_, progress,
                            std::move(moved));
    auto count = counted(std::move(write), progress);
    co_return co_await std::move(count);
  }

  asio::awaitable<Result<Body>> fetch_large(std::size_t i) {
    auto settling = settled();
    Result<Body> before = co_await std::move(settling);
    if (!before || *before == Body::Cancelled) co_return before;
    DownloadProgress progress{progress_.done, progress_.total, 0};
    DownloadPlan::File& file = plan_.files[i];
    auto fetch = fetch_file(link_, std::move(file.remote), file.local, TransferScope::Folder, ring_, progress);
    auto count = counted(std::move(fetch), progress);
    co_return co_await std::move(count);
  }

  // The counters after a file fetched outside the writer.
  asio::awaitable<Result<Body>> counted(asio::awaitable<Result<Body>> fetch, const DownloadProgress& progress) {
    Result<Body> body = co_await std::move(fetch);
    progress_.done = progress.done();
    if (body && *body == Body::Whole) ++progress_.files;
    co_return body;
  }

  TransferLink link_;
  DownloadPlan& plan_;
  asio::any_io_executor executor_;
  FolderProgress& progress_;
  WholeFileWriter writer_;
  ChunkRing ring_;
  std::deque<std::shared_ptr<Ahead>> ahead_;
  std::uint64_t ahead_bytes_ = 0;
  std::size_t asked_ = 0;  // files [0, asked_) have been asked for
};

}  // namespace

asio::awaitable<Result<TransferCounts>> download_single_file(TransferLink link, RemotePath remote, fs::path local) {
  ChunkRing ring;
  DownloadProgress progress;
  auto fetch = fetch_file(link, std::move(remote), local, TransferScope::SingleFile, ring, progress);
  Result<Body> body = co_await std::move(fetch);
  if (!body) co_return std::move(body).error();
  co_return TransferCounts{progress.done(), progress.total};
}

asio::awaitable<Result<FolderCounts>> download_directory_recursive(TransferLink link, RemotePath remote,
                                                                   fs::path local) {
  auto planning = plan_download(link, std::move(remote), local);
  Result<DownloadPlan> plan = co_await std::move(planning);
  if (!plan) co_return std::move(plan).error();
  const std::uint64_t total = plan->total;
  if (plan->cancelled) {
    link.reporter.report_cancelled(0, total);
    co_return FolderCounts{{0, total}, 0};
  }

  auto folders_job = [&plan]() -> Status {
    for (const fs::path& folder : plan->folders) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) return detail::system_error(ec);
    }
    return ok_status();
  };
  auto make_folders = detail::on_pool(link.pool, std::move(folders_job));
  Status made = co_await std::move(make_folders);
  if (!made) co_return std::move(made).error();

  FolderProgress progress{0, total, 0};
  link.reporter.start_clock();
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  FolderFetch fetch(link, *plan, executor, progress);
  auto run = fetch.run();
  Result<Body> body = co_await std::move(run);
  if (!body) co_return std::move(body).error();
  co_return FolderCounts{{progress.done, total}, progress.files};
}

namespace {

asio::awaitable<TransferEnding> download_work(TransferLink link, RemotePath remote, TransferScope scope,
                                              fs::path local) {
  // The item's own name usually comes from the server: it must not lead out of its folder.
  const std::string name = text::path_to_utf8(local.filename());
  if (!local_fs::is_plain_name(name)) co_return TransferEnding{local_fs::not_a_plain_name(name), ""};
  if (scope == TransferScope::Folder) {
    auto run = download_directory_recursive(link, std::move(remote), std::move(local));
    Result<FolderCounts> outcome = co_await std::move(run);
    if (!outcome) co_return TransferEnding{std::move(outcome).error(), ""};
    co_return TransferEnding{outcome->counts, fmt::format("Downloaded folder ({} file(s))", outcome->files)};
  }
  auto run = download_single_file(link, std::move(remote), std::move(local));
  Result<TransferCounts> outcome = co_await std::move(run);
  co_return TransferEnding{std::move(outcome), "Download completed"};
}

}  // namespace

void RemoteBackend::start_download(std::uint64_t id, RemotePath remote_path, bool is_dir,
                                   std::filesystem::path local_path, TransferControl control) {
  auto conn = current_conn();
  if (!conn) {
    emit(BackendEvent::Error{"Not connected to server — cannot start download."});
    return;
  }
  // On the connection's strand: the requests it sends ahead share its state, and each wait
  // on a stream starts and ends without a hand-off between threads.
  const asio::any_io_executor strand = conn->executor();
  auto interrupt = std::make_unique<CancelInterrupt>(strand, control);
  TransferStart start{std::move(conn), task_context(), &runtime_->blocking_pool(), transfer_clock_, id,
                      std::move(control), std::move(interrupt)};
  std::string label = remote_path.str();
  const TransferScope scope = is_dir ? TransferScope::Folder : TransferScope::SingleFile;
  auto work = [remote = std::move(remote_path), scope, local = std::move(local_path)](TransferLink link) mutable {
    return download_work(link, std::move(remote), scope, std::move(local));
  };
  auto task = [start = std::move(start), label = std::move(label), work = std::move(work)]() mutable {
    return run_transfer(std::move(start), TransferDirection::Download, std::move(label), std::move(work));
  };
  spawn_detached(strand, std::move(task));
}

}  // namespace orvexa::net
