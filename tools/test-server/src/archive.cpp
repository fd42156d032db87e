/*
 * Packs files and folders into a gzip-compressed tar and unpacks tar archives through libarchive,
 * giving a Refusal on failure and otherwise the number of items and content bytes.
 * compress_items() lets a Packer walk the sources into a temporary file, then links that file to
 * the final name. extract_archive() reads the archive twice: check_members() judges the headers
 * before anything is written, then a second reading feeds the disk writer. The path rules rest on
 * depth_after(), which counts folder levels in the text alone. Both operations hold a Utf8Names,
 * because libarchive converts names by the thread's locale.
 */
#include "archive.hpp"

#include "file_facts.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace orvexa::test_server {
namespace {

using protocol::ErrorCode;

constexpr std::size_t kBlock = 512 * 1024;
// What libarchive's archive_errno says when no reader knows the format (its
// ARCHIVE_ERRNO_FILE_FORMAT, which it keeps private; EILSEQ on Linux).
constexpr int kUnknownFormat = EILSEQ;

struct ArchiveDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
struct ReadArchiveDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using WriteArchive = std::unique_ptr<struct archive, ArchiveDeleter>;
using ReadArchive = std::unique_ptr<struct archive, ReadArchiveDeleter>;
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

Refusal archive_failure(struct archive* a, std::string_view what, std::string_view path) {
  const char* text = archive_error_string(a);
  return Refusal{ErrorCode::IoError, fmt::format("{} {}: {}", what, path, text ? text : "archive error")};
}

// Components of a relative member path with "." dropped; nothing when it climbs out.
std::optional<int> depth_after(std::string_view path, int depth) {
  // Starting at 0, "a/./b//c" gives 3, while "a/../../b" goes 1, 0, -1 and gives nothing. The
  // check comes at every step, so a path that climbs out and returns later is refused too.
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (--depth < 0) return std::nullopt;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    i = j + 1;
  }
  return depth;
}

// Walks one source at a time into out, which is borrowed from compress_items(). skip_dev and
// skip_ino identify the temporary file, which would otherwise be read while it grows if it lies
// inside a source. The one buffer serves the whole recursion, because a file is read to its end
// before the next is started. items counts headers written, bytes counts file content before
// compression.
struct Packer {
  struct archive* out;
  dev_t skip_dev;
  ino_t skip_ino;
  std::vector<char> buffer = std::vector<char>(kBlock);
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;

  // Adds `real` under the member name `member`, then what lies below it.
  std::optional<Refusal> add(const std::string& real, const std::string& member) {
    struct stat st {};
    // lstat describes a link itself, so links are stored as links rather than followed; this also
    // keeps a link to a parent folder from sending the walk round in a circle.
    if (::lstat(real.c_str(), &st) != 0) return refusal_from_errno(errno, "cannot read", real);
    if (st.st_dev == skip_dev && st.st_ino == skip_ino) return std::nullopt;  // the archive being written
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return std::nullopt;

    Entry entry(archive_entry_new());
    archive_entry_copy_stat(entry.get(), &st);
    archive_entry_set_pathname(entry.get(), member.c_str());
    int fd = -1;
    if (S_ISLNK(st.st_mode)) {
      std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
      ssize_t n = ::readlink(real.c_str(), target.data(), target.size());
      if (n < 0) return refusal_from_errno(errno, "cannot read link", real);
      target.resize(static_cast<std::size_t>(n));
      archive_entry_set_symlink(entry.get(), target.c_str());
    } else if (S_ISREG(st.st_mode)) {
      fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) return refusal_from_errno(errno, "cannot open", real);
    }
    // Closes fd on each return below; with a null pointer the deleter is not run, so folders and
    // links close nothing.
    std::unique_ptr<int, void (*)(int*)> closer(fd >= 0 ? &fd : nullptr, [](int* f) { ::close(*f); });
    // A warning still writes the entry (a name that is not UTF-8 is kept as raw bytes).
    if (archive_write_header(out, entry.get()) < ARCHIVE_WARN) return archive_failure(out, "cannot add", real);
    ++items;
    if (fd >= 0) {
      for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) return refusal_from_errno(errno, "cannot read", real);
        if (n == 0) break;
        if (archive_write_data(out, buffer.data(), static_cast<std::size_t>(n)) < 0) {
          return archive_failure(out, "cannot add", real);
        }
        bytes += static_cast<std::uint64_t>(n);
      }
    }
    // Names are gathered and the folder closed before the recursion, so a deep tree does not hold
    // one open folder per level. Sorting makes the member order independent of what readdir
    // returns.
    if (S_ISDIR(st.st_mode)) {
      std::vector<std::string> names;
      {
        std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(real.c_str()), &::closedir);
        if (!d) return refusal_from_errno(errno, "cannot list", real);
        while (dirent* de = ::readdir(d.get())) {
          std::string_view name = de->d_name;
          if (name != "." && name != "..") names.emplace_back(name);
        }
      }
      std::sort(names.begin(), names.end());
      for (const auto& name : names) {
        if (auto r = add(real + "/" + name, member + "/" + name)) return r;
      }
    }
    return std::nullopt;
  }
};

// Tar only (ustar, pax, GNU), plain or gzip-compressed: what the client offers to unpack.
// libarchive's other readers take too much for an archive (its mtree reader makes entries
// of any line of text).
ReadArchive open_for_reading(const fs::path& archive_path, std::optional<Refusal>& failure) {
  ReadArchive in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), kBlock) != ARCHIVE_OK) {
    failure = archive_errno(in.get()) == kUnknownFormat
                  ? Refusal{ErrorCode::IoError, fmt::format("not a tar archive: {}", archive_path.string())}
                  : archive_failure(in.get(), "cannot open archive", archive_path.string());
    return nullptr;
  }
  return in;
}

// First pass: every member must be a plain file, folder or link that stays inside and
// replaces nothing (libarchive's own no-overwrite mode skips such members silently).
std::optional<Refusal> check_members(const fs::path& archive_path, const fs::path& destination) {
  std::optional<Refusal> failure;
  ReadArchive in = open_for_reading(archive_path, failure);
  if (!in) return failure;
  archive_entry* entry = nullptr;
  for (;;) {
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) return std::nullopt;
    // libarchive's codes fall as things get worse (OK 0, WARN -20, FATAL -30), so this lets
    // warnings pass and stops at real errors.
    if (r < ARCHIVE_WARN) return archive_failure(in.get(), "cannot read archive", archive_path.string());
    const char* name = archive_entry_pathname(entry);
    std::string member = name ? name : "";
    if (!member_path_is_safe(member)) {
      return Refusal{ErrorCode::PermissionDenied,
                     fmt::format("archive member would land outside the destination: {}", member)};
    }
    // A tar hard link names another member counted from the archive's root, so it follows the
    // member path rule; a symbolic link's target counts from the link's own folder and has a rule
    // of its own below.
    if (const char* hard = archive_entry_hardlink(entry); hard && !member_path_is_safe(hard)) {
      return Refusal{ErrorCode::PermissionDenied, fmt::format("archive member links outside the destination: {}", member)};
    }
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_target_is_safe(member, target)) {
        return Refusal{ErrorCode::PermissionDenied,
                       fmt::format("archive member links outside the destination: {}", member)};
      }
    } else if (type != AE_IFREG && type != AE_IFDIR && !archive_entry_hardlink(entry)) {
      return Refusal{ErrorCode::InvalidPath, fmt::format("archive member is not a file, folder or link: {}", member)};
    }
    struct stat st {};
    // Only a folder meeting a folder may share a name. lstat makes a dangling link count as
    // existing, so it is refused as well.
    bool merges_folders = type == AE_IFDIR && !archive_entry_hardlink(entry);
    if (::lstat((destination / member).c_str(), &st) == 0 && !(merges_folders && S_ISDIR(st.st_mode))) {
      return Refusal{ErrorCode::AlreadyExists, fmt::format("already exists: {}", (destination / member).string())};
    }
  }
}

}  // namespace

// uselocale changes the calling thread only, so other threads keep their locale. If C.UTF-8 cannot
// be had, utf8_ stays null and the old locale remains in force.
Utf8Names::Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
  if (utf8_) previous_ = ::uselocale(utf8_);
}

Utf8Names::~Utf8Names() {
  if (!utf8_) return;
  ::uselocale(previous_);
  ::freelocale(utf8_);
}

bool member_path_is_safe(std::string_view member) {
  if (member.empty() || member.front() == '/') return false;
  // C functions stop at a NUL, so the path used would differ from the path checked here.
  if (member.find('\0') != std::string_view::npos) return false;
  return depth_after(member, 0).has_value();
}

bool link_target_is_safe(std::string_view member, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // The link lives in the member's folder; its target is taken from there.
  auto slash = member.rfind('/');
  // For the member "a/b/l" the folder is "a/b", depth 2: the target "../../x" goes 1, 0, 1 and is
  // accepted, while "../../../x" reaches -1 and is refused.
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : member.substr(0, slash);
  auto depth = depth_after(folder, 0);
  if (!depth) return false;
  return depth_after(target, *depth).has_value();
}

Result<protocol::Response::OpSummary, Refusal> compress_items(const std::vector<fs::path>& sources, const fs::path& archive) {
  const Utf8Names names;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(archive, ec))) {
    return Refusal{ErrorCode::AlreadyExists, fmt::format("archive already exists: {}", archive.string())};
  }
  // Written under a temporary name beside the archive, and linked into place only when whole.
  std::string temp = (archive.parent_path() / ("." + archive.filename().string() + ".partial-XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return refusal_from_errno(errno, "cannot create", archive.string());
  struct stat self {};
  ::fstat(fd, &self);
  auto discard = [&] { ::unlink(temp.c_str()); };

  Packer packer{nullptr, self.st_dev, self.st_ino};
  {
    WriteArchive out(archive_write_new());
    archive_write_add_filter_gzip(out.get());
    archive_write_set_format_pax_restricted(out.get());
    if (archive_write_open_fd(out.get(), fd) != ARCHIVE_OK) {
      auto r = archive_failure(out.get(), "cannot create", archive.string());
      ::close(fd);
      discard();
      return r;
    }
    packer.out = out.get();
    for (const auto& source : sources) {
      if (auto r = packer.add(source.string(), source.filename().string())) {
        ::close(fd);
        discard();
        return *r;
      }
    }
    // The end of the tar and the last compressed data are written only here, so a full disk may
    // show up no earlier.
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
      auto r = archive_failure(out.get(), "cannot write", archive.string());
      ::close(fd);
      discard();
      return r;
    }
  }
  ::fchmod(fd, 0644);
  ::close(fd);
  // link fails when the name is taken, where rename would replace it, so an archive that appeared
  // since the first check stays untouched. errno is kept before discard(), whose unlink may change
  // it.
  if (::link(temp.c_str(), archive.c_str()) != 0) {
    int err = errno;
    discard();
    return refusal_from_errno(err, "cannot create", archive.string());
  }
  discard();
  return protocol::Response::OpSummary{packer.items, packer.bytes};
}

Result<protocol::Response::OpSummary, Refusal> extract_archive(const fs::path& archive_path, const fs::path& destination) {
  const Utf8Names names;
  if (auto bad = check_members(archive_path, destination)) return *bad;

  std::optional<Refusal> failure;
  // The first pass used up its reader, so the archive is opened again from the start.
  ReadArchive in = open_for_reading(archive_path, failure);
  if (!in) return *failure;
  WriteArchive disk(archive_write_disk_new());
  archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;
  archive_entry* entry = nullptr;
  const std::string base = destination.string() + "/";
  for (;;) {
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return archive_failure(in.get(), "cannot read archive", archive_path.string());
    std::string member = archive_entry_pathname(entry);
    // "./" names the destination itself, which exists already.
    if (depth_after(member, 0) == 0) {
      archive_read_data_skip(in.get());
      continue;
    }
    // The disk writer takes both names as ordinary paths, so member and hard link get the
    // destination in front: with "/d", "a/b" becomes "/d/a/b". Symbolic link targets stay as they
    // are, since they count from the link's folder.
    archive_entry_set_pathname(entry, (base + member).c_str());
    if (const char* hard = archive_entry_hardlink(entry)) archive_entry_set_hardlink(entry, (base + hard).c_str());
    // No set-user-id or set-group-id bits from someone else's archive.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 01777);
    if (archive_write_header(disk.get(), entry) != ARCHIVE_OK) {
      auto code = archive_errno(disk.get()) == EEXIST ? ErrorCode::AlreadyExists : ErrorCode::IoError;
      auto refusal = archive_failure(disk.get(), "cannot extract", member);
      refusal.code = code;
      return refusal;
    }
    ++items;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      int rr = archive_read_data_block(in.get(), &block, &size, &offset);
      if (rr == ARCHIVE_EOF) break;
      if (rr < ARCHIVE_WARN) return archive_failure(in.get(), "cannot read archive", archive_path.string());
      // Blocks come with their offset, so holes of a sparse file stay unwritten and are not
      // counted in bytes.
      if (archive_write_data_block(disk.get(), block, size, offset) < ARCHIVE_OK) {
        return archive_failure(disk.get(), "cannot extract", member);
      }
      bytes += size;
    }
    if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN) return archive_failure(disk.get(), "cannot extract", member);
  }
  // Folder times and permissions are set at the close, after the files inside are written; a
  // failure can therefore appear after the last entry.
  if (archive_write_close(disk.get()) != ARCHIVE_OK) return archive_failure(disk.get(), "cannot extract", archive_path.string());
  return protocol::Response::OpSummary{items, bytes};
}

}  // namespace orvexa::test_server
