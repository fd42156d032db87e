// Listing a local folder into rows, in the order the pane shows them.

#include "local_fs/local_fs.hpp"
#include "local_fs/path_parts.hpp"
#include "platform/text_case.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace orvexa::local_fs {
namespace {

using protocol::EntryKind;
using protocol::FileEntry;

constexpr std::array<std::string_view, 16> kTextExt = {"md",  "rs",  "py",  "js",   "ts",   "sh",   "txt",  "yml",
                                                       "cfg", "log", "css", "toml", "yaml", "json", "conf", "html"};
constexpr std::array<std::string_view, 6> kImageExt = {"png", "jpg", "gif", "svg", "jpeg", "webp"};
constexpr std::array<std::string_view, 4> kVideoExt = {"mp4", "mkv", "mov", "webm"};
constexpr std::array<std::string_view, 4> kAudioExt = {"mp3", "wav", "ogg", "flac"};
constexpr std::array<std::string_view, 6> kArchiveExt = {"gz", "7z", "zip", "tar", "zst", "deb"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

std::string mime_hint(EntryKind kind, const std::string& name) {
  if (kind == EntryKind::Symlink) return "inode/symlink";
  if (kind == EntryKind::Directory) return "inode/directory";
  // The extension follows the last dot; a name whose only dot leads it has none.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "application/octet-stream";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (one_of(kTextExt, ext)) return fmt::format("text/{}", ext);
  if (one_of(kImageExt, ext)) return fmt::format("image/{}", ext);
  if (one_of(kVideoExt, ext)) return fmt::format("video/{}", ext);
  if (one_of(kAudioExt, ext)) return fmt::format("audio/{}", ext);
  if (one_of(kArchiveExt, ext)) return fmt::format("application/{}", ext);
  if (ext == "pdf") return "application/pdf";
  return "application/octet-stream";
}

// Full Unicode lower case (language-neutral, with the final-sigma rule), so "Ärger" sorts
// with "ärger" and "ΣΊΣΥΦΟΣ" with "σίσυφος".
std::string lower_key(const std::string& name) {
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out = name;
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return platform::lower_case(name);
}

// "\\?\UNC\server\share" -> "\\server\share", "\\?\C:\x" -> "C:\x": the form users know.
path without_verbatim_prefix(const path& p) {
  const std::string whole = text::path_to_utf8(p);
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kVerbatim = "\\\\?\\";
  if (whole.size() > 7 && std::string_view(whole).starts_with(kUnc)) {
    const std::string shown = "\\\\" + whole.substr(kUnc.size());
    return text::utf8_to_path(shown);
  }
  if (whole.size() >= 4 && std::string_view(whole).starts_with(kVerbatim)) {
    const std::string shown = whole.substr(kVerbatim.size());
    return text::utf8_to_path(shown);
  }
  return p;
}

}  // namespace

FileEntry entry_from_meta(const path& p, const platform::ItemMeta& meta) {
  FileEntry e;
  const auto last = detail::last_component(p);
  e.name = text::path_to_utf8(last ? *last : p);
  e.path = remote_path::RemotePath::from_native(p);
  switch (meta.type) {
    case platform::ItemType::Link: e.kind = EntryKind::Symlink; break;
    case platform::ItemType::Directory: e.kind = EntryKind::Directory; break;
    // Locally everything else is a file; the pane never shows "Other".
    case platform::ItemType::File:
    case platform::ItemType::Special: e.kind = EntryKind::File; break;
  }
  e.size = meta.size;
  // The local pane shows no owner modes; rows carry a fixed ordinary file mode.
  e.permissions = 0644;
  e.modified_unix = meta.modified_unix;
  if (e.kind == EntryKind::Symlink) {
    std::error_code ec;
    path target = std::filesystem::read_symlink(p, ec);
    if (!ec) e.symlink_target = remote_path::RemotePath::from_native(target);
  }
  e.mime_hint = mime_hint(e.kind, e.name);
  e.is_hidden = e.name.size() > 1 && e.name.front() == '.' && e.name != "..";
  return e;
}

void sort_for_display(std::vector<FileEntry>& entries) {
  struct Keyed {
    bool not_dir;
    std::string key;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keyed.push_back({entries[i].kind != EntryKind::Directory, lower_key(entries[i].name), i});
  }
  // std::string compares as unsigned bytes, which is UTF-8 code point order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.not_dir != b.not_dir) return b.not_dir;
    return a.key < b.key;
  });
  std::vector<FileEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& k : keyed) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

Result<LocalListing> list_local_dir(const path& dir, bool show_hidden) {
  std::error_code ec;
  path resolved = std::filesystem::canonical(dir, ec);
  if (ec) resolved = dir;
  LocalListing listing{without_verbatim_prefix(resolved), {}};

  std::filesystem::directory_iterator it(listing.dir, ec);
  if (ec) return io_error(ec);
  const std::filesystem::directory_iterator end;
  while (it != end) {
    const path p = it->path();
    std::error_code meta_ec;
    // An entry that vanished or cannot be read is left out, not an error.
    if (const auto meta = platform::item_meta(p, meta_ec)) {
      FileEntry e = entry_from_meta(p, *meta);
      if (show_hidden || !e.is_hidden) listing.entries.push_back(std::move(e));
    }
    it.increment(ec);
    if (ec) break;  // the folder read itself failed: show what was read so far
  }
  sort_for_display(listing.entries);
  return listing;
}

}  // namespace orvexa::local_fs
