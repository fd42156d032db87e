#pragma once
// A server path: POSIX text as the server sees it, kept apart from native local paths so
// that no native rule (backslash separators, drive letters, case folding) ever touches it.
// The text is usually UTF-8; it is checked when a record is encoded, not here.

#include "text/path_text.hpp"

#include <fmt/format.h>

#include <compare>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace orvexa::remote_path {

class RemotePath {
 public:
  RemotePath() = default;
  RemotePath(std::string text) : text_(std::move(text)) {}  // implicit by design
  RemotePath(std::string_view text) : text_(text) {}
  RemotePath(const char* text) : text_(text) {}

  // A local path carried in a record (the local pane lists into the same FileEntry). No
  // separator is rewritten, and on POSIX the bytes are kept even when they are not UTF-8, so
  // to_native names the same item again.
  static RemotePath from_native(const std::filesystem::path& p) {
    const std::filesystem::path::string_type& native = p.native();
    if constexpr (sizeof(native[0]) == 1) {
      return RemotePath(std::string(native.begin(), native.end()));
    } else {
      return RemotePath(text::path_to_utf8(p));
    }
  }
  std::filesystem::path to_native() const { return text::utf8_to_path(text_); }

  const std::string& str() const noexcept { return text_; }
  std::string_view view() const noexcept { return text_; }
  const char* c_str() const noexcept { return text_.c_str(); }
  bool empty() const noexcept { return text_.empty(); }

  friend bool operator==(const RemotePath&, const RemotePath&) = default;
  friend std::strong_ordering operator<=>(const RemotePath&, const RemotePath&) = default;

 private:
  std::string text_;
};

}  // namespace orvexa::remote_path

template <>
struct std::hash<orvexa::remote_path::RemotePath> {
  std::size_t operator()(const orvexa::remote_path::RemotePath& p) const noexcept {
    return std::hash<std::string_view>{}(p.view());
  }
};

// "{}" writes the path's text as it is.
template <>
struct fmt::formatter<orvexa::remote_path::RemotePath> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const orvexa::remote_path::RemotePath& p, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(p.view(), ctx);
  }
};
