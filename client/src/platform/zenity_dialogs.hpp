#pragma once
// File dialogs through zenity, run as a child process whose standard output is read without
// blocking any thread. Built on POSIX systems; elsewhere every call reports an error.

#include "platform/file_dialogs.hpp"

#include <string_view>

namespace orvexa::platform {

// zenity's arguments (without the program name) for one dialog. Each value is one argument
// of its own, so no name or path is ever read as an option or by a shell.
std::vector<std::string> zenity_arguments(DialogKind kind, const DialogStart& start);

// The paths of zenity's output for a dialog that was not cancelled.
std::vector<std::filesystem::path> parse_zenity_output(DialogKind kind, std::string_view out);

class ZenityDialogs final : public FileDialogs {
 public:
  // `program` is looked up in PATH unless it holds a slash.
  explicit ZenityDialogs(std::string program = "zenity") : program_(std::move(program)) {}

  asio::awaitable<Result<std::vector<std::filesystem::path>>> pick_files(DialogStart start) override;
  asio::awaitable<Result<std::optional<std::filesystem::path>>> pick_folder(DialogStart start) override;
  asio::awaitable<Result<std::optional<std::filesystem::path>>> save_file(DialogStart start) override;

 private:
  // The chosen paths; empty for a cancel.
  asio::awaitable<Result<std::vector<std::filesystem::path>>> run(DialogKind kind, const DialogStart& start);

  std::string program_;
};

}  // namespace orvexa::platform
