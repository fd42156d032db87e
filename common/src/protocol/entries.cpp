// Display helpers over listing and property records; both panes use them alike.

#include "protocol/records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace orvexa::protocol {
namespace {

std::string permission_text(EntryKind kind, std::uint32_t mode) {
  std::string out(10, '-');
  switch (kind) {
    case EntryKind::File: out[0] = '-'; break;
    case EntryKind::Directory: out[0] = 'd'; break;
    case EntryKind::Symlink: out[0] = 'l'; break;
    case EntryKind::Other: out[0] = '?'; break;
  }
  static constexpr char kLetters[] = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) {
    if (mode & (0400u >> i)) out[1 + i] = kLetters[i];
  }
  return out;
}

constexpr std::array<std::string_view, 44> kTextExtensions = {
    "c",    "h",    "rs",   "py",   "js",   "ts",    "md",     "sh",      "cc",        "go",        "kt",
    "rb",   "tsx",  "jsx",  "yml",  "txt",  "log",   "cfg",    "ini",     "env",       "zsh",       "cpp",
    "hpp",  "php",  "sql",  "htm",  "css",  "xml",   "svg",    "json",    "toml",      "yaml",      "conf",
    "bash", "fish", "java", "html", "scss", "lock",  "timer",  "socket",  "service",   "gitignore", "dockerfile",
};

constexpr std::array<std::string_view, 12> kTextNames = {
    ".env",    "hosts",    "fstab",    "readme",     ".zshrc",     "license",
    ".bashrc", "makefile", ".profile", "dockerfile", ".gitignore", "nginx.conf",
};

constexpr std::array<std::string_view, 8> kTextMimeWords = {
    "json", "xml", "yaml", "toml", "javascript", "typescript", "shellscript", "x-sh",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

bool FileEntry::is_likely_text() const {
  if (kind != EntryKind::File) return false;
  std::string_view mime = mime_hint;
  if (mime.starts_with("text/")) return true;
  for (std::string_view word : kTextMimeWords) {
    if (mime.find(word) != std::string_view::npos) return true;
  }
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view ext = lower;
  if (auto dot = ext.rfind('.'); dot != std::string_view::npos) ext = ext.substr(dot + 1);
  return contains(kTextExtensions, ext) || contains(kTextNames, lower);
}

std::string FileEntry::format_permissions() const { return permission_text(kind, permissions); }

std::string FileProperties::format_permissions() const { return permission_text(kind, permissions); }

float DiskSpaceInfo::used_fraction() const {
  if (total_bytes == 0) return 0.0f;
  std::uint64_t used = total_bytes > available_bytes ? total_bytes - available_bytes : 0;
  double fraction = static_cast<double>(used) / static_cast<double>(total_bytes);
  return static_cast<float>(std::min(fraction, 1.0));
}

std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr std::array<const char*, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  // The precision follows the value before rounding: 102,399 bytes is "100.0 KB".
  int decimals = value >= 100.0 ? 0 : value >= 10.0 ? 1 : 2;
  return fmt::format("{:.{}f} {}", value, decimals, kUnits[unit]);
}

}  // namespace orvexa::protocol
