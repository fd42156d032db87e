#pragma once
// Native file and folder dialogs, awaited from backend tasks so the window never waits on
// one. Each call opens its own dialog; several may be open at once, each answering alone.

#include "error/error.hpp"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::platform {

enum class DialogKind {
  OpenFiles,   // pick one or more existing files
  PickFolder,  // pick one folder
  SaveFile,    // choose a file name to write, asking before replacing one
};

struct DialogStart {
  // Constructors on purpose: g++ 12 destroys an aggregate temporary twice when it is passed
  // to a coroutine inside a co_await expression, and `co_await d.pick_folder({})` is the
  // natural call.
  DialogStart() = default;
  DialogStart(std::optional<std::filesystem::path> folder_, std::string file_name_ = {})  // implicit by design
      : folder(std::move(folder_)), file_name(std::move(file_name_)) {}

  std::optional<std::filesystem::path> folder;  // where the dialog opens; its own default when none
  std::string file_name;                        // the name preset in a save dialog
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // The chosen files in the dialog's order; empty when the user cancelled.
  virtual asio::awaitable<Result<std::vector<std::filesystem::path>>> pick_files(DialogStart start) = 0;
  // The chosen folder, or none when the user cancelled.
  virtual asio::awaitable<Result<std::optional<std::filesystem::path>>> pick_folder(DialogStart start) = 0;
  // The chosen file to write, or none when the user cancelled.
  virtual asio::awaitable<Result<std::optional<std::filesystem::path>>> save_file(DialogStart start) = 0;
};

// The platform's own dialogs (zenity on Linux, the shell's dialogs on Windows). A failure to
// show a dialog at all (zenity missing, for one) is an error value, never a cancel.
std::shared_ptr<FileDialogs> native_file_dialogs();

}  // namespace orvexa::platform
