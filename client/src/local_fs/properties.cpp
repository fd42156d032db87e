// Properties, checksum and permission change of one local item, for the properties dialog.
// Blocking calls: the backend runs them on its blocking pool.

#include "local_fs/local_fs.hpp"
#include "local_fs/path_parts.hpp"
#include "platform/item_facts.hpp"
#include "platform/native_file.hpp"

#include <fmt/format.h>
#include <gnutls/crypto.h>

#include <array>
#include <memory>
#include <vector>

namespace orvexa::local_fs {
namespace {

namespace fs = std::filesystem;

struct FolderTotals {
  std::uint64_t size = 0;
  std::uint64_t disk_usage = 0;
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  bool partial = false;
};

// Walks everything below `root` depth first, each folder before its contents, links never
// followed. An entry or folder that cannot be read marks the totals partial and the walk
// goes on; reaching the budget stops it.
void walk_folder(const fs::path& root, std::uint64_t budget, FolderTotals& totals) {
  std::uint64_t examined = 0;
  // Counts one examined item (an entry or a failure); false once the budget is spent.
  auto take_budget = [&] {
    if (examined >= budget) {
      totals.partial = true;
      return false;
    }
    ++examined;
    return true;
  };
  std::vector<fs::directory_iterator> stack;
  auto enter = [&](const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
      // The folder that cannot be opened is reported like an entry of its own.
      if (!take_budget()) return false;
      totals.partial = true;
      return true;
    }
    stack.push_back(std::move(it));
    return true;
  };
  if (!enter(root)) return;
  const fs::directory_iterator end;
  while (!stack.empty()) {
    auto& it = stack.back();
    if (it == end) {
      stack.pop_back();
      continue;
    }
    const fs::path entry = it->path();
    std::error_code ec;
    it.increment(ec);
    if (ec) {
      // The rest of this folder cannot be read.
      stack.pop_back();
      if (!take_budget()) return;
      totals.partial = true;
    }
    if (!take_budget()) return;
    const auto meta = platform::item_meta(entry, ec);
    if (!meta) {
      totals.partial = true;
      continue;
    }
    totals.disk_usage = detail::saturating_add(totals.disk_usage, meta->size);
    // Links (and junctions) count as files, and their targets are not entered.
    if (meta->type == platform::ItemType::Directory) {
      ++totals.dirs;
      if (!enter(entry)) return;
    } else {
      ++totals.files;
      totals.size = detail::saturating_add(totals.size, meta->size);
    }
  }
}

std::optional<remote_path::RemotePath> parent_of(const fs::path& p) {
  if (!detail::last_component(p)) return std::nullopt;
  auto parts = detail::components(p);
  parts.pop_back();
  fs::path parent;
  for (const auto& part : parts) parent /= part;
  return remote_path::RemotePath::from_native(parent);
}

bool is_readonly(const fs::path& p, std::error_code& ec) {
  const auto status = fs::symlink_status(p, ec);
  if (ec) return false;
  constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (status.permissions() & kWrite) == fs::perms::none;
}

}  // namespace

Result<protocol::FileProperties> detail::local_file_properties(const path& p, std::uint64_t scan_budget) {
  std::error_code ec;
  const auto meta = platform::item_meta(p, ec);
  if (!meta) return io_error(ec);
  const auto times = platform::item_times(p, ec);
  if (!times) return io_error(ec);
  const bool readonly = is_readonly(p, ec);
  if (ec) return io_error(ec);
  const protocol::FileEntry entry = entry_from_meta(p, *meta);

  FolderTotals totals;
  if (entry.kind == protocol::EntryKind::Directory) {
    totals.disk_usage = meta->size;
    walk_folder(p, scan_budget, totals);
  } else {
    totals.size = totals.disk_usage = meta->size;
  }

  protocol::FileProperties props;
  props.name = entry.name;
  props.path = remote_path::RemotePath::from_native(p);
  props.parent = parent_of(p);
  props.kind = entry.kind;
  props.mime_type = entry.mime_hint;
  props.size_bytes = totals.size;
  props.disk_usage_bytes = totals.disk_usage;
  props.file_count = totals.files;
  props.dir_count = totals.dirs;
  props.partial_scan = totals.partial;
  props.permissions = LOCAL_PERMISSIONS;
  props.created_unix = times->created_unix;
  props.modified_unix = times->modified_unix;
  props.accessed_unix = times->accessed_unix;
  props.symlink_target = entry.symlink_target;
  props.is_hidden = entry.is_hidden;
  props.is_readonly = readonly;
  return props;
}

Result<protocol::FileProperties> local_file_properties(const path& p) {
  return detail::local_file_properties(p, PROPERTIES_SCAN_BUDGET);
}

Result<Sha256Sum> local_compute_sha256(const path& p) {
  std::error_code ec;
  auto file = platform::NativeFile::open_read(p, ec);
  if (ec) return io_error(ec);
  gnutls_hash_hd_t raw = nullptr;
  if (int rc = gnutls_hash_init(&raw, GNUTLS_DIG_SHA256); rc < 0) {
    return Error(fmt::format("SHA-256 is not available: {}", gnutls_strerror(rc)));
  }
  auto release = [](gnutls_hash_hd_t h) { gnutls_hash_deinit(h, nullptr); };
  std::unique_ptr<std::remove_pointer_t<gnutls_hash_hd_t>, decltype(release)> hash(raw, release);

  std::vector<std::uint8_t> buffer(HASH_BUFFER_SIZE);
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t n = file.read_some(buffer, ec);
    if (ec) return io_error(ec);
    if (n == 0) break;
    gnutls_hash(hash.get(), buffer.data(), n);
    total += n;
  }
  std::array<std::uint8_t, 32> digest{};
  gnutls_hash_output(hash.get(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0x0F];
  }
  return Sha256Sum{std::move(hex), total};
}

Result<std::size_t> local_chmod(const path& p, std::uint32_t mode) {
  std::error_code ec;
  (void)fs::status(p, ec);
  if (ec) return io_error(ec);
  // Where the system knows only a read-only flag, removing write access sets it and
  // granting the owner's clears it. Elsewhere a writable item is made writable for its
  // owner alone, never for everyone.
  constexpr auto kAllWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (mode & 0200) {
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
  } else {
    fs::permissions(p, kAllWrite, fs::perm_options::remove, ec);
  }
  if (ec) return io_error(ec);
  return std::size_t{1};
}

}  // namespace orvexa::local_fs
