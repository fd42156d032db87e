// Downloads: one remote file, or a remote folder with everything below it, to the local
// disk. Each file is written to a temporary file beside its destination and renamed into
// place once complete, so a cancel or a failure never destroys a file that was there.

#include "framing/frame.hpp"
#include "local_fs/local_fs.hpp"
#include "net/chunk_io.hpp"
#include "net/rpc.hpp"
#include "net/transfer_io.hpp"
#include "net/transfers.hpp"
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
#include <atomic>
#include <deque>
#include <optional>
#include <random>
#include <unordered_set>
#include <utility>

namespace orvexa::net {

namespace fs = std::filesystem;
using protocol::Request;
using protocol::Response;

namespace {

// Small files of a folder download asked for ahead of the one being written.
constexpr std::size_t READ_AHEAD_FILES = 8;

// The file being written: a temporary beside `final`, renamed onto it when complete.
struct LocalTarget {
  platform::NativeFile file;
  fs::path temp;
  fs::path final;
};

std::string temp_suffix() {
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  return fmt::format(".{:08x}.part", static_cast<std::uint32_t>(counter.fetch_add(0x9e3779b9) * 0x2545f491));
}

// A hidden name beside the destination, short enough for any file system.
fs::path temp_path_for(const fs::path& final) {
  const std::string name = text::path_to_utf8(final.filename());
  std::size_t keep = std::min<std::size_t>(name.size(), 200);
  while (keep > 0 && keep < name.size() && (name[keep] & 0xC0) == 0x80) --keep;  // whole characters
  return final.parent_path() / text::utf8_to_path("." + name.substr(0, keep) + temp_suffix());
}

// A single-file download makes the missing folders above the file; a folder download
// made them all before.
Result<LocalTarget> create_target(const fs::path& local, TransferScope scope) {
  std::error_code ec;
  if (scope == TransferScope::SingleFile && local.has_parent_path()) {
    fs::create_directories(local.parent_path(), ec);
    if (ec) return detail::system_error(ec);
  }
  // The destination itself is only replaced at the end; a folder there can never be.
  if (fs::is_directory(fs::symlink_status(local, ec))) {
    return detail::system_error(std::make_error_code(std::errc::is_a_directory));
  }
  LocalTarget target;
  target.final = local;
  for (int attempt = 0;; ++attempt) {
    target.temp = temp_path_for(local);
    target.file = platform::NativeFile::create_new(target.temp, ec);
    if (!ec) return target;
    if (ec != std::errc::file_exists || attempt == 8) return detail::system_error(ec);
  }
}

Status complete_target(LocalTarget& target) {
  std::error_code closed = target.file.close();
  std::error_code ec = closed;
  if (!ec) fs::rename(target.temp, target.final, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(target.temp, ignored);
    return detail::system_error(ec);
  }
  return ok_status();
}

void discard_target(LocalTarget& target) {
  (void)target.file.close();
  std::error_code ignored;
  fs::remove(target.temp, ignored);
}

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

// A file of a folder download whose request went out before its turn, so that the
// server's reply is on its way while earlier files are written. The download task and
// the request run on the task's strand, which is what makes the plain fields safe.
struct Ahead {
  explicit Ahead(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
  bool ready = false;
  std::shared_ptr<quic::Stream> stream;
  std::optional<Result<std::uint64_t>> announced;
  asio::steady_timer wake;
};

asio::awaitable<void> ask_ahead(ConnectionHandle conn, RemotePath remote, std::shared_ptr<Ahead> ahead) {
  auto request = request_read(std::move(conn), std::move(remote), ahead->stream);
  Result<std::uint64_t> announced = co_await std::move(request);
  ahead->announced.emplace(std::move(announced));
  ahead->ready = true;
  ahead->wake.cancel();
}

asio::awaitable<Result<std::uint64_t>> answer_of(Ahead& ahead) {
  while (!ahead.ready) {
    asio::error_code ignored;
    co_await ahead.wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  co_return std::move(*ahead.announced);
}

// One file to fetch: where from, where to, and its request if it went out ahead.
struct FileFetch {
  RemotePath remote;
  fs::path local;
  TransferScope scope = TransferScope::SingleFile;
  std::shared_ptr<Ahead> ahead;
};

// One file from its request to its rename into place. A single-file download takes the
// size the server announces as its total and makes the missing folders above the file.
asio::awaitable<Result<Body>> fetch_file(TransferLink link, FileFetch fetch, ChunkRing& ring,
                                         DownloadProgress& progress) {
  const fs::path& local = fetch.local;
  const TransferScope scope = fetch.scope;
  const std::shared_ptr<Ahead>& ahead = fetch.ahead;
  std::shared_ptr<quic::Stream> stream;
  std::optional<Result<std::uint64_t>> announced;
  if (ahead) {
    auto answer = link.interrupt.run(answer_of(*ahead));
    announced = co_await std::move(answer);
    stream = std::move(ahead->stream);
  } else {
    auto request = link.interrupt.run(request_read(link.conn, std::move(fetch.remote), stream));
    announced = co_await std::move(request);
  }
  if (!announced) co_return interrupted_by_cancel();
  if (!*announced) co_return std::move(*announced).error();
  if (scope == TransferScope::SingleFile) {
    progress.total = **announced;
    link.reporter.start_clock();
  }

  auto read_first = link.interrupt.run(read_chunk(*stream, ring.at(0)));
  std::optional<framing::FrameResult<ChunkView>> first_read = co_await std::move(read_first);
  if (!first_read) co_return interrupted_by_cancel();
  framing::FrameResult<ChunkView> first = std::move(*first_read);
  auto pause = link.reporter.pause_point(progress.done(), progress.total);
  if (co_await std::move(pause)) {
    // The server stops sending once the stream is dropped; nothing local exists yet.
    stream->stop_sending(0);
    link.reporter.report_cancelled(progress.done(), progress.total);
    co_return Body::Cancelled;
  }
  if (!first) co_return first.error().to_error();

  if (first->eof) {
    // A file that came whole in its first chunk is written in one trip to the pool.
    const std::span<const std::uint8_t> data = first->data;
    auto whole_job = [&local, scope, data]() -> Status {
      Result<LocalTarget> target = create_target(local, scope);
      if (!target) return std::move(target).error();
      std::error_code ec;
      target->file.write_all(data, ec);
      if (ec) {
        discard_target(*target);
        return detail::system_error(ec);
      }
      return complete_target(*target);
    };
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
  auto receive = link.interrupt.run(receive_file_body(link, *stream, behind, progress, std::move(first)));
  std::optional<Result<Body>> received = co_await std::move(receive);
  // A write still going on after a failure or a cancel ends before the file is dropped.
  auto stopping = behind.stop();
  co_await std::move(stopping);
  Result<Body> body = received ? std::move(*received) : Result<Body>(interrupted_by_cancel());
  if (!body || *body == Body::Cancelled) {
    stream->stop_sending(0);
    stream.reset();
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

}  // namespace

asio::awaitable<Result<TransferCounts>> download_single_file(TransferLink link, RemotePath remote, fs::path local) {
  ChunkRing ring;
  DownloadProgress progress;
  FileFetch one{std::move(remote), std::move(local), TransferScope::SingleFile, nullptr};
  auto fetch = fetch_file(link, std::move(one), ring, progress);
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

  std::uint64_t done = 0;
  std::uint64_t files = 0;
  link.reporter.start_clock();
  ChunkRing ring;
  // Small files are asked for a few files ahead; a large one only at its turn, so what
  // waits in the transport stays small.
  const auto executor = co_await asio::this_coro::executor;
  std::deque<std::shared_ptr<Ahead>> ahead;
  std::size_t asked = 0;  // files [0, asked) have been asked for
  for (std::size_t i = 0; i < plan->files.size(); ++i) {
    DownloadPlan::File& file = plan->files[i];
    auto pause = link.reporter.pause_point(done, total);
    if (co_await std::move(pause)) {
      link.reporter.report_cancelled(done, total);
      co_return FolderCounts{{done, total}, files};
    }
    asked = std::max(asked, i);
    while (asked < plan->files.size() && asked <= i + READ_AHEAD_FILES &&
           plan->files[asked].size <= protocol::TRANSFER_CHUNK_SIZE) {
      auto next = std::make_shared<Ahead>(executor);
      auto ask = ask_ahead(link.conn, plan->files[asked].remote, next);
      asio::co_spawn(executor, std::move(ask), asio::detached);
      ahead.push_back(std::move(next));
      ++asked;
    }
    std::shared_ptr<Ahead> mine;
    if (asked > i && !ahead.empty()) {
      mine = std::move(ahead.front());
      ahead.pop_front();
    }
    DownloadProgress progress{done, total, 0};
    FileFetch next{std::move(file.remote), std::move(file.local), TransferScope::Folder, std::move(mine)};
    auto fetch = fetch_file(link, std::move(next), ring, progress);
    Result<Body> body = co_await std::move(fetch);
    if (!body) co_return std::move(body).error();
    if (*body == Body::Cancelled) co_return FolderCounts{{progress.done(), total}, files};
    done = progress.done();
    ++files;
  }
  co_return FolderCounts{{done, total}, files};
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
