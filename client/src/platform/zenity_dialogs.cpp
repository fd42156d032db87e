#include "platform/zenity_dialogs.hpp"

#include <fmt/format.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;
#endif

namespace orvexa::platform {

std::vector<std::string> zenity_arguments(DialogKind kind, const DialogStart& start) {
  std::vector<std::string> args{"--file-selection"};
  // A trailing slash makes zenity open inside the folder instead of selecting it.
  std::string folder;
  if (start.folder && !start.folder->empty()) {
    folder = start.folder->string();
    if (folder.back() != '/') folder += '/';
  }
  switch (kind) {
    case DialogKind::OpenFiles:
      args.insert(args.end(), {"--multiple", "--separator=\n"});
      if (!folder.empty()) args.push_back("--filename=" + folder);
      break;
    case DialogKind::PickFolder:
      args.push_back("--directory");
      if (!folder.empty()) args.push_back("--filename=" + folder);
      break;
    case DialogKind::SaveFile:
      args.insert(args.end(), {"--save", "--confirm-overwrite"});
      if (!folder.empty() || !start.file_name.empty()) args.push_back("--filename=" + folder + start.file_name);
      break;
  }
  return args;
}

std::vector<std::filesystem::path> parse_zenity_output(DialogKind kind, std::string_view out) {
  if (out.ends_with('\n')) out.remove_suffix(1);  // zenity ends its answer with one newline
  std::vector<std::filesystem::path> paths;
  if (out.empty()) return paths;
  if (kind != DialogKind::OpenFiles) {
    paths.emplace_back(std::string(out));
    return paths;
  }
  // Files are separated by newlines, and every one is absolute: a piece that does not start
  // with a slash is the rest of a name that holds a newline.
  std::vector<std::string> pieces;
  while (true) {
    const auto nl = out.find('\n');
    const std::string_view piece = out.substr(0, nl);
    if (piece.starts_with('/') || pieces.empty()) {
      pieces.emplace_back(piece);
    } else {
      pieces.back() += '\n';
      pieces.back() += piece;
    }
    if (nl == std::string_view::npos) break;
    out.remove_prefix(nl + 1);
  }
  for (auto& p : pieces) paths.emplace_back(std::move(p));
  return paths;
}

asio::awaitable<Result<std::vector<std::filesystem::path>>> ZenityDialogs::pick_files(DialogStart start) {
  co_return co_await run(DialogKind::OpenFiles, start);
}

asio::awaitable<Result<std::optional<std::filesystem::path>>> ZenityDialogs::pick_folder(DialogStart start) {
  auto r = co_await run(DialogKind::PickFolder, start);
  if (!r.ok()) co_return std::move(r).error();
  if (r->empty()) co_return std::optional<std::filesystem::path>{};
  co_return std::optional<std::filesystem::path>{std::move(r->front())};
}

asio::awaitable<Result<std::optional<std::filesystem::path>>> ZenityDialogs::save_file(DialogStart start) {
  auto r = co_await run(DialogKind::SaveFile, start);
  if (!r.ok()) co_return std::move(r).error();
  if (r->empty()) co_return std::optional<std::filesystem::path>{};
  co_return std::optional<std::filesystem::path>{std::move(r->front())};
}

#ifndef _WIN32

namespace {

Error os_error(std::string_view what, int err) {
  return Error(fmt::format("{}: {} (os error {})", what, std::strerror(err), err));
}

// Owns the child until it has been reaped; a dialog abandoned by a stopping runtime is
// closed instead of staying on the screen.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, WNOHANG);
    }
  }
};

struct FileActions {
  posix_spawn_file_actions_t actions{};
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

// GCC 12 pairs asio's aligned frame allocation with the frame's sized delete and warns
// wrongly; both go through asio's own allocator.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<Result<std::vector<std::filesystem::path>>> ZenityDialogs::run(DialogKind kind,
                                                                                 const DialogStart& start) {
  const std::vector<std::string> args = zenity_arguments(kind, start);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Close-on-exec on both ends: another dialog started meanwhile must not inherit this pipe,
  // or this one's end of output would wait for that other dialog to close.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) co_return os_error("cannot open a pipe to the file dialog", errno);
  FileActions fa;
  ::posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&fa.actions, fds[1], 1);
  ::posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
  Child child;
  const int rc = ::posix_spawnp(&child.pid, program_.c_str(), &fa.actions, nullptr, argv.data(), environ);
  ::close(fds[1]);
  if (rc != 0) {
    child.pid = -1;
    ::close(fds[0]);
    co_return os_error(fmt::format("cannot start {}", program_), rc);
  }

  const auto executor = co_await asio::this_coro::executor;
  std::string out;
  {
    asio::posix::stream_descriptor pipe(executor, fds[0]);
    std::array<char, 4096> buf;
    while (true) {
      asio::error_code ec;
      const std::size_t n = co_await pipe.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
      out.append(buf.data(), n);
      if (ec) break;  // end of output, the child is closing
    }
  }

  // The child has closed its output and exits at once; poll for it without holding a thread.
  asio::steady_timer timer(executor);
  auto delay = std::chrono::milliseconds(1);
  int status = 0;
  while (true) {
    const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) break;
    if (r < 0 && errno != EINTR) {
      const int err = errno;
      child.pid = -1;
      co_return os_error("lost the file dialog process", err);
    }
    timer.expires_after(delay);
    co_await timer.async_wait(asio::use_awaitable);
    delay = std::min(delay * 2, std::chrono::milliseconds(100));
  }
  child.pid = -1;

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) co_return parse_zenity_output(kind, out);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) co_return std::vector<std::filesystem::path>{};  // cancelled
  if (WIFEXITED(status)) co_return Error(fmt::format("{} failed with exit status {}", program_, WEXITSTATUS(status)));
  co_return Error(fmt::format("{} ended by signal {}", program_, WTERMSIG(status)));
}
#pragma GCC diagnostic pop

std::shared_ptr<FileDialogs> native_file_dialogs() { return std::make_shared<ZenityDialogs>(); }

#else

asio::awaitable<Result<std::vector<std::filesystem::path>>> ZenityDialogs::run(DialogKind, const DialogStart&) {
  co_return Error("zenity dialogs are not available on this system");
}

#endif

}  // namespace orvexa::platform
