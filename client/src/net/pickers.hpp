#pragma once
// The tasks behind RemoteBackend's pickers: open one dialog, await the user, report the
// choice. Separate from the backend so tests can run them against scripted dialogs.

#include "net/remote_backend.hpp"
#include "platform/file_dialogs.hpp"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace orvexa::net::pickers {

using Dialogs = std::shared_ptr<platform::FileDialogs>;

asio::awaitable<void> certs_dir(Dialogs dialogs, TaskContext ctx);
asio::awaitable<void> upload_files(Dialogs dialogs, TaskContext ctx);
asio::awaitable<void> upload_folder(Dialogs dialogs, TaskContext ctx);
asio::awaitable<void> download_destination(Dialogs dialogs, TaskContext ctx, RemotePath remote_path, std::string name,
                                           bool is_dir, std::filesystem::path start_folder);

}  // namespace orvexa::net::pickers
