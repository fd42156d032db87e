/*
 * Turns what lstat, statx and statvfs report into the protocol's records: one entry, a folder
 * listing, the properties of an item, the space of a file system. entry_from_stat is the shared
 * core; entry_for, list_entries and properties_for each fetch a stat record their own way and hand
 * it over, so an item looks alike in all three. A failure on the item asked for becomes a Refusal
 * built from errno, while trouble with something below it drops that entry or marks the scan
 * partial. Paths are used as given, so resolving them is the caller's part.
 */
#include "file_facts.hpp"

#include "wire_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace orvexa::test_server {
namespace {

using protocol::EntryKind;

// Expects a mode read without following links, or a link would never come out as Symlink. Sockets,
// pipes and devices end up as Other.
EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

// Changes only A to Z and ignores the locale, so the bytes of a multi-byte UTF-8 character pass
// through untouched.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// readlink() adds no closing zero and does not report a cut, so a result that fills the buffer is
// taken as possibly cut and read again with twice the room. A target of 255 bytes fits at once;
// one of 256 needs the second round with 512.
std::optional<std::string> read_link(const char* path) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path, buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// `st` must describe the item itself, not a link's target. `real_for_link` is read only for a
// symlink, so other kinds may pass an empty string. A link that cannot be read still gets its
// entry, just without a target.
protocol::FileEntry entry_from_stat(std::string name, std::string remote, const struct stat& st,
                                    const char* real_for_link) {
  protocol::FileEntry e;
  e.kind = kind_of(st.st_mode);
  e.size = static_cast<std::uint64_t>(st.st_size);
  // Keeps the rwx bits with setuid, setgid and sticky and drops the type bits: 0100644 becomes
  // 0644.
  e.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  e.modified_unix = static_cast<std::int64_t>(st.st_mtime);
  if (e.kind == EntryKind::Symlink) {
    if (auto target = read_link(real_for_link)) e.symlink_target = sendable_link_target(real_for_link, std::move(*target));
  }
  // This and the hidden test read `name`, so they must run before it is moved into the entry.
  e.mime_hint = mime_hint(name, e.kind);
  e.is_hidden = !name.empty() && name.front() == '.';
  e.name = std::move(name);
  e.path = protocol::RemotePath(std::move(remote));
  return e;
}

// The reentrant lookup fills a local buffer, so requests on several threads share no static
// record. An unknown uid succeeds with `found` null, and a record too big for the buffer is an
// error; both give nullopt, and the caller still has the number.
std::optional<std::string> user_name(uid_t uid) {
  struct passwd pw, *found = nullptr;
  std::array<char, 4096> buf{};
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  return std::string(found->pw_name);
}

// Works like user_name; a group whose member list does not fit the buffer also comes back without
// a name.
std::optional<std::string> group_name(gid_t gid) {
  struct group gr, *found = nullptr;
  std::array<char, 4096> buf{};
  if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  return std::string(found->gr_name);
}

// Compares with the room left before adding, because the unsigned sum would wrap. With a =
// UINT64_MAX - 1, adding 1 still fits and adding 2 is capped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Totals of one walk. `size` sums the lengths of non-folders only, `disk_usage` the allocated
// blocks of folders too, and `examined` is what the budget limits. Once `partial` is true the
// totals cover only part of the tree.
struct Scan {
  std::uint64_t size = 0, disk_usage = 0, files = 0, dirs = 0;
  std::uint64_t examined = 0;
  bool partial = false;
};

// Walks below `dir` without following links, stopping once the budget is spent.
void scan_folder(const std::string& dir, std::uint64_t budget, Scan& scan) {
  // A stack of paths instead of recursion: depth costs heap memory, and only one folder is open at
  // a time.
  std::vector<std::string> pending{dir};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), &::closedir);
    if (!d) {
      // The contents of a folder that cannot be opened are missing from the totals, but the walk
      // goes on with the others.
      scan.partial = true;
      continue;
    }
    while (dirent* de = ::readdir(d.get())) {
      std::string_view name = de->d_name;
      if (name == "." || name == "..") continue;
      // Tested before counting, so a budget of 3 on exactly 3 entries ends complete and only a
      // fourth entry makes the scan partial.
      if (scan.examined >= budget) {
        scan.partial = true;
        return;
      }
      ++scan.examined;
      struct stat st {};
      // Looks the name up from the open folder, which spares walking the full path again. A link
      // is seen as a link and so is never queued as a folder.
      if (::fstatat(::dirfd(d.get()), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        scan.partial = true;
        continue;
      }
      // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
      // bytes.
      scan.disk_usage = saturating_add(scan.disk_usage, static_cast<std::uint64_t>(st.st_blocks) * 512);
      if (S_ISDIR(st.st_mode)) {
        ++scan.dirs;
        pending.push_back(folder + "/" + std::string(name));
      } else {
        ++scan.files;
        scan.size = saturating_add(scan.size, static_cast<std::uint64_t>(st.st_size));
      }
    }
  }
}

}  // namespace

std::string mime_hint(std::string_view name, EntryKind kind) {
  switch (kind) {
    case EntryKind::Directory: return "inode/directory";
    case EntryKind::Symlink: return "inode/symlink";
    case EntryKind::Other: return "application/octet-stream";
    case EntryKind::File: break;
  }
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {"txt", "text/plain"},        {"log", "text/plain"},          {"md", "text/markdown"},
      {"html", "text/html"},        {"htm", "text/html"},           {"css", "text/css"},
      {"csv", "text/csv"},          {"js", "text/javascript"},      {"ts", "text/x-typescript"},
      {"c", "text/x-c"},            {"h", "text/x-c"},              {"cpp", "text/x-c++"},
      {"hpp", "text/x-c++"},        {"cc", "text/x-c++"},           {"py", "text/x-python"},
      {"rs", "text/x-rust"},        {"go", "text/x-go"},            {"java", "text/x-java"},
      {"sh", "application/x-sh"},   {"json", "application/json"},   {"xml", "application/xml"},
      {"yaml", "application/yaml"}, {"yml", "application/yaml"},    {"toml", "application/toml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},          {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"svg", "image/svg+xml"},       {"webp", "image/webp"},
      {"pdf", "application/pdf"},   {"zip", "application/zip"},     {"gz", "application/gzip"},
      {"tgz", "application/gzip"},  {"tar", "application/x-tar"},   {"xz", "application/x-xz"},
      {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},           {"mp4", "video/mp4"},
  };
  // Needs text on both sides of the last dot: ".log" and "notes." get the default, while
  // "a.tar.gz" is looked up as "gz".
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot + 1 < name.size() && dot > 0) {
    // The table's keys are lower case, so "JPG" has to be folded to match.
    std::string ext = lower_ascii(name.substr(dot + 1));
    for (auto [e, mime] : kByExtension) {
      if (e == ext) return std::string(mime);
    }
  }
  return "application/octet-stream";
}

// Adds a slash only where one is missing, so "/" and "a" give "/a", not "//a".
std::string join_remote(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

Result<protocol::FileEntry, Refusal> entry_for(const fs::path& real, const std::string& remote) {
  struct stat st {};
  if (::lstat(real.c_str(), &st) != 0) return refusal_from_errno(errno, "cannot read", remote);
  std::string name = real.filename().string();
  // A path such as "/" has an empty filename(), so the entry is given a name here.
  if (name.empty()) name = "/";
  return entry_from_stat(std::move(name), remote, st, real.c_str());
}

// Works in three passes: names are collected and sorted, each is described in its own slot, and
// the filled slots are packed in order. Sorting first means the slot index fixes the final order,
// however the threads are timed.
Result<std::vector<protocol::FileEntry>, Refusal> list_entries(const fs::path& dir, const std::string& remote_dir,
                                                       bool show_hidden) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  if (!d) return refusal_from_errno(errno, "cannot list", remote_dir);
  std::vector<std::string> names;
  while (dirent* de = ::readdir(d.get())) {
    std::string_view name = de->d_name;
    if (name == "." || name == "..") continue;
    if (!show_hidden && name.front() == '.') continue;
    if (!sendable_entry(remote_dir, name)) continue;
    names.emplace_back(name);
  }
  // Plain byte order, so "Z" comes before "a".
  std::sort(names.begin(), names.end());

  // One stat per entry is what a big folder costs; they run side by side on a few threads.
  const int dfd = ::dirfd(d.get());
  // Sized once and not resized while threads run; each thread writes only its own slots, so no
  // lock is needed.
  std::vector<std::optional<protocol::FileEntry>> found(names.size());
  auto describe = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      struct stat st {};
      // An entry that vanished or cannot be read is left out.
      if (::fstatat(dfd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // The full path is built only for links, the one kind whose target must be read.
      const std::string link_path = S_ISLNK(st.st_mode) ? (dir / names[i]).string() : std::string();
      found[i] = entry_from_stat(names[i], join_remote(remote_dir, names[i]), st, link_path.c_str());
    }
  };
  constexpr std::size_t kEntriesPerThread = 8192;
  // Up to 16383 names stay on this thread, 16384 use two, and the core count is the ceiling.
  // hardware_concurrency() may return 0; the inner max keeps clamp's upper bound from falling
  // below its lower one.
  const std::size_t threads =
      std::clamp<std::size_t>(names.size() / kEntriesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  // Rounded up so the slices cover every name: 16385 names on 2 threads make slices of 8193 and
  // 8192.
  const std::size_t slice = (names.size() + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t) {
    helpers.emplace_back(describe, std::min(names.size(), t * slice), std::min(names.size(), (t + 1) * slice));
  }
  describe(0, std::min(names.size(), slice));
  // The joins must come before `found` is read and before `d` closes the descriptor the helpers
  // use.
  for (auto& h : helpers) h.join();

  std::vector<protocol::FileEntry> entries;
  entries.reserve(names.size());
  for (auto& e : found) {
    if (e) entries.push_back(std::move(*e));
  }
  return entries;
}

Result<protocol::DiskSpaceInfo, Refusal> disk_space_of(const fs::path& real) {
  struct statvfs vfs {};
  if (::statvfs(real.c_str(), &vfs) != 0) return refusal_from_errno(errno, "cannot read disk space of", real.string());
  // The counts are in units of f_frsize, not f_bsize. f_bavail leaves out blocks reserved for
  // privileged users, so it can be below f_bfree.
  auto unit = static_cast<std::uint64_t>(vfs.f_frsize);
  return protocol::DiskSpaceInfo{static_cast<std::uint64_t>(vfs.f_blocks) * unit,
                                 static_cast<std::uint64_t>(vfs.f_bfree) * unit,
                                 static_cast<std::uint64_t>(vfs.f_bavail) * unit};
}

// Reads the item twice: statx() for the creation time, which struct stat lacks, and lstat() for
// the rest. Failure of either refuses the request, while an unknown owner name, creation time or
// disk space only leaves its field unfilled.
Result<protocol::FileProperties, Refusal> properties_for(const fs::path& real, std::uint64_t scan_budget) {
  const std::string remote = real.string();
  struct statx sx {};
  if (::statx(AT_FDCWD, real.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return refusal_from_errno(errno, "cannot read", remote);
  }
  struct stat st {};
  if (::lstat(real.c_str(), &st) != 0) return refusal_from_errno(errno, "cannot read", remote);
  protocol::FileEntry entry = entry_from_stat(real.filename().string(), remote, st, real.c_str());

  protocol::FileProperties p;
  p.name = entry.name;
  p.path = entry.path;
  // The root path names itself as its parent, so it is left without one.
  if (real.has_parent_path() && real != real.root_path()) p.parent = protocol::RemotePath(real.parent_path().string());
  p.kind = entry.kind;
  p.mime_type = entry.mime_hint;
  p.permissions = entry.permissions;
  p.owner_uid = st.st_uid;
  p.owner_name = user_name(st.st_uid);
  p.group_gid = st.st_gid;
  p.group_name = group_name(st.st_gid);
  // stx_mask tells which fields were really filled; not every file system records a creation time.
  if (sx.stx_mask & STATX_BTIME) p.created_unix = sx.stx_btime.tv_sec;
  p.modified_unix = static_cast<std::int64_t>(st.st_mtime);
  p.accessed_unix = static_cast<std::int64_t>(st.st_atime);
  p.inode = static_cast<std::uint64_t>(st.st_ino);
  p.hard_links = static_cast<std::uint64_t>(st.st_nlink);
  p.symlink_target = entry.symlink_target;
  p.is_hidden = entry.is_hidden;
  // A link's own permission bits mean nothing; what it points at may lie outside.
  p.is_readonly = entry.kind != protocol::EntryKind::Symlink && ::access(real.c_str(), W_OK) != 0;

  std::uint64_t own_usage = static_cast<std::uint64_t>(st.st_blocks) * 512;
  if (entry.kind == protocol::EntryKind::Directory) {
    Scan scan;
    // The folder's own blocks go in first, because scan_folder counts only what lies below it.
    scan.disk_usage = own_usage;
    scan_folder(real.string(), scan_budget, scan);
    p.size_bytes = scan.size;
    p.disk_usage_bytes = scan.disk_usage;
    p.file_count = scan.files;
    p.dir_count = scan.dirs;
    p.partial_scan = scan.partial;
  } else {
    p.size_bytes = static_cast<std::uint64_t>(st.st_size);
    p.disk_usage_bytes = own_usage;
  }
  // The space of the file system holding the item: a link's own folder for a link.
  auto space = disk_space_of(entry.kind == protocol::EntryKind::Symlink ? real.parent_path() : real);
  if (space) p.disk_space = *space;
  return p;
}

// The name was free when probed but is not reserved, so another request can take it first; Delete
// retries for that reason.
fs::path unique_dest(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path candidate = folder / name;
  // symlink_status() does not follow links, so a dangling link still counts as taken.
  if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  auto dot = name.rfind('.');
  // A leading dot starts no extension: ".bashrc" becomes ".bashrc (copy)", and "a.tar.gz" becomes
  // "a.tar (copy).gz".
  bool has_ext = dot != std::string::npos && dot > 0;
  std::string stem = has_ext ? name.substr(0, dot) : name;
  std::string ext = has_ext ? name.substr(dot + 1) : std::string();
  for (int n = 1; n <= 9999; ++n) {
    std::string suffix = n == 1 ? " (copy)" : fmt::format(" (copy {})", n);
    candidate = folder / (has_ext ? fmt::format("{}{}.{}", stem, suffix, ext) : stem + suffix);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return folder / (name + ".copy");
}

}  // namespace orvexa::test_server
