#pragma once
// RemoteBackend: the one object through which the window starts all remote work and all
// slow local work. Every request operation returns at once: it starts one task on the
// backend's runtime, and the task reports each outcome as a BackendEvent on the queue,
// then asks the window for a repaint. The window drains the queue at the start of each
// frame and never waits for a task.

#include "error/error.hpp"
#include "net/backend.hpp"
#include "net/channel.hpp"
#include "net/events.hpp"
#include "net/runtime.hpp"
#include "net/sign_in_limits.hpp"
#include "net/slot.hpp"
#include "platform/repaint.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvexa::quic {
class Connection;
class Endpoint;
}  // namespace orvexa::quic

namespace orvexa::platform {
class FileDialogs;
}  // namespace orvexa::platform

namespace orvexa::net {

class TransferClock;
class SerialWrites;

using EventChannel = Channel<BackendEvent>;
using EventSender = EventChannel::Sender;
using EventReceiver = EventChannel::Receiver;

// A shared reference to the signed-in connection; closing through any handle closes it
// for every holder.
using ConnectionHandle = std::shared_ptr<quic::Connection>;
using EndpointHandle = std::shared_ptr<quic::Endpoint>;

using ConnectionSlot = SharedSlot<ConnectionHandle>;
using EndpointSlot = SharedSlot<EndpointHandle>;
using WatchSlot = SharedSlot<AbortHandle>;
using RepaintSlot = SharedSlot<std::shared_ptr<platform::RepaintRequester>>;

struct SignInContext;
class LossClaim;

// Closes with application error code 0 and a short reason ("client disconnect", ...).
void close_connection(quic::Connection& conn, std::string_view reason);
void close_endpoint(quic::Endpoint& endpoint, std::string_view reason);
// Closes both, then waits at most `grace` until the transport has processed the close, so
// that no operation parked in it outlives the runtime.
void close_before_shutdown(TaskRuntime& runtime, ConnectionHandle conn, EndpointHandle endpoint,
                           std::string_view reason, std::chrono::milliseconds grace);

// What every task carries: its copy of the sending end and its reference to the repaint
// slot. Tasks never touch the backend object itself.
struct TaskContext {
  EventSender events;
  RepaintSlot repaint;

  void emit(BackendEvent event) const;
};

class RemoteBackend final : public Backend {
 public:
  // Starts the runtime and creates the queue and the four (empty) slots.
  static Result<std::unique_ptr<RemoteBackend>> create();

  RemoteBackend(const RemoteBackend&) = delete;
  RemoteBackend& operator=(const RemoteBackend&) = delete;
  // Ends every task still running (nothing is sent for them) and joins every thread.
  ~RemoteBackend() override;

  // Stores the window's repaint requester, replacing any earlier one.
  void set_repaint_ctx(std::shared_ptr<platform::RepaintRequester> ctx) override;

  // Sends an event from the window thread, with a repaint request.
  void emit(BackendEvent event);
  // Sends an event from a task: queues it (dropped when the window is gone), then asks the
  // stored repaint requester, if any, to redraw.
  static void emit_from_task(const EventSender& events, const RepaintSlot& repaint, BackendEvent event);

  // Every queued event, oldest first; never waits.
  std::vector<BackendEvent> drain_events() override;

  // A new handle to the signed-in connection, or none.
  ConnectionHandle current_conn() const;

  // Signs out: aborts the watch, closes connection and endpoint ("client disconnect"),
  // then, when asked, sends Disconnected "Signed out" whether or not anything was open,
  // unless a lost connection emptied the slots first and said so itself.
  void disconnect(bool notify) override;

  // Aborts the running folder watch, if any. Sends nothing.
  void stop_watch() override;

  // ---- Sign-in (net/sign_in.cpp): each signs out first, then starts one task that sends
  // one event. ----

  // LoginSucceeded, LoginFailed, or FingerprintPrompt for a server with no client
  // certificate in its folder (`certs_dir`, or the automatic one when absent). A connection
  // signed in this way that is later lost sends Disconnected (DisconnectCause::Lost) and
  // leaves the backend signed out.
  void login(std::string protocol, std::string server_input, std::string server_name,
             std::optional<std::filesystem::path> certs_dir, std::string username, std::string password) override;
  // Enrolls pinned to the trusted `fingerprint`, stores the bundle in `certs_dir`, then
  // signs in with it: LoginSucceeded (just_enrolled) or LoginFailed.
  void enroll_and_login(std::string protocol, std::string server_input, std::string server_name,
                        std::filesystem::path certs_dir, std::string fingerprint, std::string username,
                        std::string password) override;
  // The handshake and sign-in exchange limits of the sign-ins started after this call.
  void set_sign_in_timeouts(SignInTimeouts timeouts);

  // ---- Native pickers (net/pickers.cpp): a task opens the dialog and reports the choice;
  // a cancelled dialog sends nothing. None needs a connection. ----

  // CertsDirPicked with the chosen folder.
  void pick_certs_dir() override;
  // UploadPathsPicked with the chosen files, in the dialog's order.
  void pick_upload_files() override;
  // UploadPathsPicked with the chosen folder alone.
  void pick_upload_folder() override;
  // DownloadDestPicked: for a folder, the chosen folder joined with `name` (the download
  // creates it there); for a file, the path chosen in a save dialog preset with `name`.
  void pick_download_destination(RemotePath remote_path, std::string name, bool is_dir,
                                 std::filesystem::path start_folder) override;
  // The dialogs the pickers open; the platform's own unless replaced (tests use a stub).
  void set_file_dialogs(std::shared_ptr<platform::FileDialogs> dialogs);

  // ---- Listing, search and the live watch (net/listing.cpp). Signed out, they do
  // nothing. ----

  // DirListed with the server's canonical path, `tree_target` and `request` as passed, or
  // Error with `request` as its listing.
  void list_dir(RemotePath path, bool show_hidden, std::optional<RemotePath> tree_target = std::nullopt,
                std::uint64_t request = 0) override;
  // SearchResults (at most SEARCH_RESULT_LIMIT entries) with `query` as passed, or Error.
  void search(RemotePath folder, std::string query) override;
  // Replaces the running watch: WatchStarted, then one WatchNotification per change. Its
  // end is never announced.
  void watch_dir(RemotePath path) override;

  // ---- Simple operations on the server (net/simple_ops.cpp): one RemoteOpDone with the
  // label (refresh set) or one Error. Signed out, they do nothing. ----

  void create_dir(RemotePath path) override;
  void create_file(RemotePath path) override;
  void rename(RemotePath from, RemotePath to) override;
  void copy(std::vector<RemotePath> sources, RemotePath destination) override;
  void move_items(std::vector<RemotePath> sources, RemotePath destination) override;
  void delete_items(std::vector<RemotePath> paths, bool to_trash) override;
  void compress_remote(std::vector<RemotePath> sources, RemotePath archive) override;
  void extract_remote(RemotePath archive, RemotePath destination) override;

  // ---- Properties, checksums, permissions, disk usage (net/properties.cpp). The remote
  // ones do nothing signed out; the local ones run on the blocking pool. ----

  // One PropertiesLoaded; failures travel inside its result.
  void fetch_remote_properties(RemotePath path) override;
  void fetch_local_properties(std::filesystem::path path) override;
  // One ChecksumComputed; failures travel inside its result.
  void compute_remote_checksum(RemotePath path) override;
  void compute_local_checksum(std::filesystem::path path) override;
  // RemoteOpDone, then PropertiesLoaded when the refreshed facts arrive; or one Error.
  void chmod_remote(RemotePath path, std::uint32_t mode, bool recursive) override;
  // LocalOpDone, then PropertiesLoaded when the refreshed facts can be read; or one
  // Error. `recursive` is accepted and ignored: only the item itself changes.
  void chmod_local(std::filesystem::path path, std::uint32_t mode, bool recursive) override;
  // DiskUsageLoaded; any failure is silent.
  void fetch_disk_usage(RemotePath path) override;

  // ---- Editor files (net/editor_io.cpp). Signed out, they do nothing. ----

  // One FileLoaded with the text or the error text. A file larger than `max_bytes` is
  // refused, never cut short: a cut text saved back would truncate the file.
  void open_file_for_edit(RemotePath path, std::uint64_t max_bytes) override;
  // FileSaved, or Error "Save failed: ...".
  void save_file_text(RemotePath path, std::string text) override;

  // ---- The local disk (net/local_work.cpp): each runs on the blocking pool and sends one
  // event; none needs a connection. ----

  void list_local_dir(std::filesystem::path path, bool show_hidden, std::uint64_t request) override;
  void run_local_op(std::uint64_t id, LocalOp op) override;
  void read_pasted_paths(std::uint64_t id, std::string text) override;
  void check_upload_sources(std::vector<std::filesystem::path> paths, RemotePath folder) override;
  void check_enrollment(std::filesystem::path folder) override;
  void write_in_background(std::function<void()> write) override;
  // What carries out the local operations from now on (tests put in one that blocks).
  void set_local_op_runner(LocalOpRunner runner);

  // ---- Transfers (net/upload.cpp, net/download.cpp): a task per call reports
  // TransferProgress for `id` and ends with Done, Cancelled or Failed. Signed out, an Error
  // event is sent at once and nothing starts. ----

  // Copies a local file or folder tree to `remote_path` (the item's own remote path).
  void start_upload(std::uint64_t id, std::filesystem::path local_path, RemotePath remote_path,
                    TransferControl control) override;
  // Copies a remote file or folder tree to `local_path` (the item's own local path).
  void start_download(std::uint64_t id, RemotePath remote_path, bool is_dir, std::filesystem::path local_path,
                      TransferControl control) override;
  // The time source of transfers started from now on (tests drive pause points with it).
  void set_transfer_clock(std::shared_ptr<TransferClock> clock);

  // ---- Building blocks of the request operations ----

  TaskContext task_context() const { return TaskContext{events_tx_, repaint_ctx_}; }
  TaskRuntime& runtime() { return *runtime_; }
  const ConnectionSlot& connection_slot() const { return connection_; }
  const EndpointSlot& endpoint_slot() const { return endpoint_slot_; }

  // Runs a detached task; `make_task()` returns asio::awaitable<void>.
  template <typename F>
  void spawn(F&& make_task) {
    spawn_detached(runtime_->executor(), std::forward<F>(make_task));
  }

  // The shape of every operation that needs the server: takes the current connection and
  // spawns `make_task(ConnectionHandle, TaskContext)`. Signed out, it starts nothing,
  // drops its arguments, sends nothing, and returns false. For example:
  //
  //   spawn_with_connection([path](ConnectionHandle conn, TaskContext ctx) -> asio::awaitable<void> {
  //     auto request = protocol::Request(protocol::Request::Stat{path});  // named: see runtime.hpp
  //     auto outcome = co_await send_rpc(std::move(conn), std::move(request));
  //     ...
  //     ctx.emit(std::move(event));
  //   });
  //
  // The callable's captures live as long as the task, so a coroutine lambda may use them.
  template <typename F>
  bool spawn_with_connection(F&& make_task) {
    auto conn = current_conn();
    if (!conn) return false;
    spawn([conn = std::move(conn), ctx = task_context(), make = std::forward<F>(make_task)]() mutable {
      return make(std::move(conn), std::move(ctx));
    });
    return true;
  }

  // Replaces the folder watch: aborts the running one, then spawns
  // `make_task(ConnectionHandle, TaskContext)` as an abortable task and keeps its handle.
  // Signed out, the running watch is left untouched and false is returned.
  template <typename F>
  bool start_watch(F&& make_task) {
    auto conn = current_conn();
    if (!conn) return false;
    if (auto old = watch_task_->take()) old->abort();
    auto handle = spawn_abortable(
        runtime_->executor(),
        [conn = std::move(conn), ctx = task_context(), make = std::forward<F>(make_task)]() mutable {
          return make(std::move(conn), std::move(ctx));
        });
    // A handle still there (a racing call) is released without aborting its task.
    watch_task_->replace(std::move(handle));
    return true;
  }

 private:
  RemoteBackend(std::unique_ptr<TaskRuntime> runtime, EventChannel::Sender tx, EventChannel::Receiver rx);
  SignInContext sign_in_context() const;
  // One RemoteOpDone with `label` (counted when the server counted) or one Error.
  void run_simple_op(protocol::Request request, std::string label);

  std::unique_ptr<TaskRuntime> runtime_;
  EventSender events_tx_;
  EventReceiver events_rx_;
  ConnectionSlot connection_;
  EndpointSlot endpoint_slot_;
  WatchSlot watch_task_;
  RepaintSlot repaint_ctx_;
  std::shared_ptr<LossClaim> loss_claim_;
  std::shared_ptr<platform::FileDialogs> dialogs_;
  std::shared_ptr<TransferClock> transfer_clock_;  // none: the system clock  // window thread only; made on first use
  SignInTimeouts sign_in_timeouts_;                 // window thread only
  LocalOpRunner local_ops_;                         // window thread only
  std::unique_ptr<SerialWrites> file_writes_;
};

}  // namespace orvexa::net
