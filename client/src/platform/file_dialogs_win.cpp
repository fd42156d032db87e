// The Windows shell's own file dialogs. Each dialog runs on a thread of its own (COM wants a
// single-threaded apartment there) and hands its answer back to the awaiting task.

#ifdef _WIN32

#include "platform/file_dialogs.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shobjidl.h>

#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <thread>

namespace orvexa::platform {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The cast makes the code print as unsigned hex: E_FAIL, a negative HRESULT, gives 0x80004005.
Error hr_error(const char* what, HRESULT hr) {
  return Error(fmt::format("{} (HRESULT 0x{:08X})", what, static_cast<unsigned long>(hr)));
}

// Lets unique_ptr own a COM reference: the deleter calls Release() instead of delete.
template <typename T>
struct ComRelease {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted: "é.txt" is 6 bytes in UTF-8 and becomes 5 wide characters. Empty text
// returns early because the API treats a length of 0 as an error.
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Gives the item's file system path, or an error for an item that has none. The shell allocates
// the text, so it is copied into the path and then freed with CoTaskMemFree().
Result<std::filesystem::path> item_path(IShellItem* item) {
  PWSTR text = nullptr;
  const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &text);
  if (FAILED(hr)) return hr_error("the chosen item has no file system path", hr);
  std::filesystem::path p(text);
  ::CoTaskMemFree(text);
  return p;
}

// Shows one dialog on the calling thread and waits for the user. Empty means cancelled.
Result<Paths> show_dialog(DialogKind kind, const DialogStart& start) {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(init)) return hr_error("cannot start COM for the file dialog", init);
  // Declared before every ComPtr below, so it is destroyed last: the interfaces must be released
  // before COM is shut down on this thread. It also covers all the early returns.
  struct Uninit {
    ~Uninit() { ::CoUninitialize(); }
  } uninit;

  // Both dialogs are file dialogs: ask for that interface, and for the open dialog's own only
  // where its results are read.
  IFileDialog* raw = nullptr;
  const CLSID& dialog_class = kind == DialogKind::SaveFile ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
  HRESULT hr = ::CoCreateInstance(dialog_class, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw));
  if (FAILED(hr)) return hr_error("cannot create the file dialog", hr);
  ComPtr<IFileDialog> dialog(raw);

  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's default options are read first and added to, so that setting ours does not drop
  // them.
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM;
  if (kind == DialogKind::PickFolder) options |= FOS_PICKFOLDERS;
  if (kind == DialogKind::OpenFiles) options |= FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
  if (kind == DialogKind::SaveFile) options |= FOS_OVERWRITEPROMPT;
  dialog->SetOptions(options);
  if (start.folder && !start.folder->empty()) {
    IShellItem* folder = nullptr;
    // A start folder that cannot be resolved, for example one since deleted, is no error: the
    // dialog then opens where it would by default.
    if (SUCCEEDED(::SHCreateItemFromParsingName(start.folder->c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
      ComPtr<IShellItem> owned(folder);
      dialog->SetFolder(folder);
    }
  }
  if (!start.file_name.empty()) dialog->SetFileName(widen(start.file_name).c_str());

  // Blocks this thread until the user answers, running the dialog's own message loop. There is no
  // owner window, so none is disabled meanwhile.
  hr = dialog->Show(nullptr);
  // Cancelling arrives as a failure code, so it must be sorted out before the general FAILED()
  // test or it would be reported as an error.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Paths{};
  if (FAILED(hr)) return hr_error("the file dialog failed", hr);

  Paths paths;
  if (kind == DialogKind::OpenFiles) {
    IFileOpenDialog* open_raw = nullptr;
    // Only the open dialog's own interface has GetResults(), which a multiple selection needs; the
    // other two kinds read their one item through GetResult().
    hr = dialog->QueryInterface(IID_PPV_ARGS(&open_raw));
    if (FAILED(hr)) return hr_error("cannot read the chosen files", hr);
    ComPtr<IFileOpenDialog> open(open_raw);
    IShellItemArray* items_raw = nullptr;
    hr = open->GetResults(&items_raw);
    if (FAILED(hr)) return hr_error("cannot read the chosen files", hr);
    ComPtr<IShellItemArray> items(items_raw);
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      IShellItem* item = nullptr;
      if (FAILED(items->GetItemAt(i, &item))) continue;
      ComPtr<IShellItem> owned(item);
      auto p = item_path(item);
      // One chosen file without a path fails the whole pick, and the paths gathered so far are
      // dropped.
      if (!p.ok()) return std::move(p).error();
      paths.push_back(std::move(*p));
    }
  } else {
    IShellItem* item = nullptr;
    hr = dialog->GetResult(&item);
    if (FAILED(hr)) return hr_error("cannot read the chosen item", hr);
    ComPtr<IShellItem> owned(item);
    auto p = item_path(item);
    if (!p.ok()) return std::move(p).error();
    paths.push_back(std::move(*p));
  }
  return paths;
}

// Runs the dialog on its own thread; the awaiting task resumes on its executor with the answer.
// The initiation is a named object: g++ 12 mishandles a capturing lambda built inside the
// co_await expression itself.
asio::awaitable<Result<Paths>> show_aside(DialogKind kind, DialogStart start) {
  auto initiate = [kind, start](auto handler) {
    // The handler is move-only, so it is moved into the thread and the lambda is mutable. The
    // thread is detached because nothing joins it: the handler carries the answer back.
    std::thread([kind, start, handler = std::move(handler)]() mutable {
      Result<Paths> answer = show_dialog(kind, start);
      // Fetched before the handler is moved into the lambda below. Dispatching to this executor
      // makes the coroutine resume there and not on the dialog's thread.
      auto ex = asio::get_associated_executor(handler);
      asio::dispatch(ex, [handler = std::move(handler), answer = std::move(answer)]() mutable {
        std::move(handler)(std::move(answer));
      });
    }).detach();
  };
  Result<Paths> answer =
      co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<Paths>)>(initiate, asio::use_awaitable);
  co_return answer;
}

// Turns the list answer into that of a single-choice dialog: an error stays an error, an empty
// list becomes nullopt, and otherwise the front path is taken.
Result<std::optional<std::filesystem::path>> first(Result<Paths> r) {
  if (!r.ok()) return std::move(r).error();
  if (r->empty()) return std::optional<std::filesystem::path>{};
  return std::optional<std::filesystem::path>{std::move(r->front())};
}

// Holds no state: each call starts its own thread with its own dialog, so calls do not affect one
// another.
class ShellDialogs final : public FileDialogs {
 public:
  asio::awaitable<Result<Paths>> pick_files(DialogStart start) override {
    co_return co_await show_aside(DialogKind::OpenFiles, std::move(start));
  }
  asio::awaitable<Result<std::optional<std::filesystem::path>>> pick_folder(DialogStart start) override {
    co_return first(co_await show_aside(DialogKind::PickFolder, std::move(start)));
  }
  asio::awaitable<Result<std::optional<std::filesystem::path>>> save_file(DialogStart start) override {
    co_return first(co_await show_aside(DialogKind::SaveFile, std::move(start)));
  }
};

}  // namespace

std::shared_ptr<FileDialogs> native_file_dialogs() { return std::make_shared<ShellDialogs>(); }

}  // namespace orvexa::platform

#endif
