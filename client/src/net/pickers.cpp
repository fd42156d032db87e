/*
 * Opens a native file dialog in a coroutine task, waits for the answer and turns it into a
 * BackendEvent for the window. The RemoteBackend methods at the end start the tasks: they move a
 * share of the dialogs object and a task context into a closure, so a running picker does not need
 * the backend object. A failed dialog or a refused download name becomes an Error event, and a
 * cancelled dialog ends the task without an event.
 */
#include "net/pickers.hpp"

#include "local_fs/local_fs.hpp"

#include <fmt/format.h>

namespace orvexa::net {
namespace pickers {
namespace {

// A dialog that could not be shown at all is worth telling; a cancel is not.
void report_failure(const TaskContext& ctx, const Error& e) {
  ctx.emit(BackendEvent::Error{fmt::format("File dialog failed: {:#}", e)});
}

}  // namespace

asio::awaitable<void> certs_dir(Dialogs dialogs, TaskContext ctx) {
  const platform::DialogStart start;
  auto chosen = co_await dialogs->pick_folder(start);
  if (!chosen.ok()) co_return report_failure(ctx, chosen.error());
  // Two layers: the Result says whether the dialog worked, the optional inside it whether a folder
  // was chosen. Hence the double dereference for the path.
  if (*chosen) ctx.emit(BackendEvent::CertsDirPicked{std::move(**chosen)});
}

asio::awaitable<void> upload_files(Dialogs dialogs, TaskContext ctx) {
  const platform::DialogStart start;
  auto chosen = co_await dialogs->pick_files(start);
  if (!chosen.ok()) co_return report_failure(ctx, chosen.error());
  // With several files there is no optional; an empty list stands for a cancel.
  if (!chosen->empty()) ctx.emit(BackendEvent::UploadPathsPicked{std::move(*chosen)});
}

asio::awaitable<void> upload_folder(Dialogs dialogs, TaskContext ctx) {
  const platform::DialogStart start;
  auto chosen = co_await dialogs->pick_folder(start);
  if (!chosen.ok()) co_return report_failure(ctx, chosen.error());
  // The inner braces build a list of one path, so a folder travels in the same event as picked
  // files.
  if (*chosen) ctx.emit(BackendEvent::UploadPathsPicked{{std::move(**chosen)}});
}

asio::awaitable<void> download_destination(Dialogs dialogs, TaskContext ctx, RemotePath remote_path, std::string name,
                                           bool is_dir, std::filesystem::path start_folder) {
  // The name comes from the server: joined to the chosen folder it must not lead anywhere
  // else ("..", "a/b", "/etc").
  const bool plain = local_fs::is_plain_name(name);
  auto refuse_name = [&] {
    ctx.emit(BackendEvent::Error{fmt::format("Cannot download \"{}\": not a valid local folder name", name)});
  };
  if (is_dir) {
    // Refused before the dialog opens, so the user is not asked for a folder that could not be
    // used.
    if (!plain) co_return refuse_name();
    const platform::DialogStart start(start_folder);
    auto chosen = co_await dialogs->pick_folder(start);
    if (!chosen.ok()) co_return report_failure(ctx, chosen.error());
    if (!*chosen) co_return;
    Result<std::filesystem::path> local = local_fs::local_download_target(**chosen, name);
    // The join can still fail for a name that passed the first check; it is reported with the same
    // text.
    if (!local) co_return refuse_name();
    ctx.emit(BackendEvent::DownloadDestPicked{std::move(remote_path), std::move(*local), true});
    co_return;
  }
  // The user sees and may edit the preset name; one that is not plain is left out.
  const platform::DialogStart start(start_folder, plain ? name : std::string());
  auto chosen = co_await dialogs->save_file(start);
  if (!chosen.ok()) co_return report_failure(ctx, chosen.error());
  if (*chosen) ctx.emit(BackendEvent::DownloadDestPicked{std::move(remote_path), std::move(**chosen), false});
}

}  // namespace pickers

namespace {
// Fills the slot with the platform's dialogs on first use, unless set_file_dialogs put others
// there before. There is no lock, so calls must not overlap. The closures below copy the returned
// reference into a share of their own.
const pickers::Dialogs& ensure(pickers::Dialogs& dialogs) {
  if (!dialogs) dialogs = platform::native_file_dialogs();
  return dialogs;
}
}  // namespace

// Pickers already started keep the object they captured; a null pointer brings back the platform's
// dialogs at the next pick.
void RemoteBackend::set_file_dialogs(std::shared_ptr<platform::FileDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void RemoteBackend::pick_certs_dir() {
  spawn([d = ensure(dialogs_), ctx = task_context()]() mutable { return pickers::certs_dir(std::move(d), std::move(ctx)); });
}

void RemoteBackend::pick_upload_files() {
  spawn([d = ensure(dialogs_), ctx = task_context()]() mutable {
    return pickers::upload_files(std::move(d), std::move(ctx));
  });
}

void RemoteBackend::pick_upload_folder() {
  spawn([d = ensure(dialogs_), ctx = task_context()]() mutable {
    return pickers::upload_folder(std::move(d), std::move(ctx));
  });
}

void RemoteBackend::pick_download_destination(RemotePath remote_path, std::string name, bool is_dir,
                                              std::filesystem::path start_folder) {
  spawn([d = ensure(dialogs_), ctx = task_context(), remote_path = std::move(remote_path), name = std::move(name),
         is_dir, start_folder = std::move(start_folder)]() mutable {
    return pickers::download_destination(std::move(d), std::move(ctx), std::move(remote_path), std::move(name), is_dir,
                                         std::move(start_folder));
  });
}

}  // namespace orvexa::net
