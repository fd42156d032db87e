#pragma once
// Dialogs that answer from a script, for tests: each call takes the next scripted answer
// (none left means the user cancelled) and is recorded with its kind and start.

#include "platform/file_dialogs.hpp"

#include <deque>
#include <mutex>

namespace orvexa::test_support {

class StubFileDialogs final : public platform::FileDialogs {
 public:
  struct Call {
    platform::DialogKind kind;
    platform::DialogStart start;
  };

  // An empty list is a cancel; a folder or save dialog answers with the first path.
  void push_answer(Result<std::vector<std::filesystem::path>> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  asio::awaitable<Result<std::vector<std::filesystem::path>>> pick_files(platform::DialogStart start) override {
    co_return next(platform::DialogKind::OpenFiles, std::move(start));
  }
  asio::awaitable<Result<std::optional<std::filesystem::path>>> pick_folder(platform::DialogStart start) override {
    co_return first(next(platform::DialogKind::PickFolder, std::move(start)));
  }
  asio::awaitable<Result<std::optional<std::filesystem::path>>> save_file(platform::DialogStart start) override {
    co_return first(next(platform::DialogKind::SaveFile, std::move(start)));
  }

 private:
  Result<std::vector<std::filesystem::path>> next(platform::DialogKind kind, platform::DialogStart start) {
    std::lock_guard lock(mutex_);
    calls_.push_back({kind, std::move(start)});
    if (answers_.empty()) return std::vector<std::filesystem::path>{};
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  static Result<std::optional<std::filesystem::path>> first(Result<std::vector<std::filesystem::path>> r) {
    if (!r.ok()) return std::move(r).error();
    if (r->empty()) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{std::move(r->front())};
  }

  mutable std::mutex mutex_;
  std::deque<Result<std::vector<std::filesystem::path>>> answers_;
  std::vector<Call> calls_;
};

}  // namespace orvexa::test_support
