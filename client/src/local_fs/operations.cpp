// Copy, move, delete, rename and create on the local disk.

#include "local_fs/local_fs.hpp"
#include "local_fs/path_parts.hpp"
#include "platform/drives.hpp"
#include "platform/platform.hpp"
#include "protocol/debug.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

namespace orvexa::local_fs {
namespace fs = std::filesystem;

namespace {

using platform::ItemType;

// Symbolic links are skipped by copies; a move across file systems recreates them so that
// moving a tree does not lose its links.
enum class Links { Skip, Recreate };

bool exists_nofollow(const path& p) {
  std::error_code ec;
  return platform::item_meta(p, ec).has_value();
}

bool is_permission_error(std::error_code ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

path with_name(const path& folder, const path& stem, std::string_view suffix, const path& ext) {
  path name = stem;
  name += text::utf8_to_path(suffix);
  name += ext;
  return folder / name;
}

// The collision-free target for one name. Existence is tested without following links: a
// dangling link counts as taken, so nothing is ever written through it.
path unique_dest_for(const path& folder, const path& name) {
  path candidate = folder / name;
  if (!exists_nofollow(candidate)) return candidate;
  const path stem = name.stem();
  const path ext = name.extension();  // with its dot, empty when the name has none
  candidate = with_name(folder, stem, " (copy)", ext);
  if (!exists_nofollow(candidate)) return candidate;
  for (int n = 2; n <= 9999; ++n) {
    candidate = with_name(folder, stem, fmt::format(" (copy {})", n), ext);
    if (!exists_nofollow(candidate)) return candidate;
  }
  path last = name;
  last += ".copy";
  return folder / last;
}

// The entry's path below the walk's start: its last depth + 1 components.
path relative_part(const path& entry, int depth) {
  const auto parts = detail::components(entry);
  path rel;
  const auto keep = static_cast<std::size_t>(depth) + 1;
  for (std::size_t i = parts.size() >= keep ? parts.size() - keep : 0; i < parts.size(); ++i) rel /= parts[i];
  return rel;
}

std::error_code copy_link(const path& source, const path& target, Links links) {
  std::error_code ec;
  if (links == Links::Recreate) fs::copy_symlink(source, target, ec);
  return ec;
}

std::error_code copy_content(const path& source, const path& target) {
  std::error_code ec;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return ec;
}

std::error_code copy_tree(const path& source, const path& target, Links links) {
  std::error_code ec;
  const auto meta = platform::item_meta(source, ec);
  if (!meta) return ec;
  switch (meta->type) {
    case ItemType::Link: return copy_link(source, target, links);
    // A FIFO or device would block or never end when opened; it carries no file content.
    case ItemType::Special: return {};
    case ItemType::File: return copy_content(source, target);
    case ItemType::Directory: break;
  }

  fs::create_directories(target, ec);
  if (ec) return ec;
  fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
  if (ec) return ec;
  const fs::recursive_directory_iterator end;
  while (it != end) {
    const path entry = it->path();
    const path dest = target / relative_part(entry, it.depth());
    const auto entry_meta = platform::item_meta(entry, ec);
    if (!entry_meta) return ec;
    switch (entry_meta->type) {
      case ItemType::Directory:
        fs::create_directories(dest, ec);
        break;
      case ItemType::File:
        fs::create_directories(dest.parent_path(), ec);
        if (!ec) ec = copy_content(entry, dest);
        break;
      case ItemType::Link:
        it.disable_recursion_pending();
        ec = copy_link(entry, dest, links);
        break;
      case ItemType::Special:
        it.disable_recursion_pending();
        break;
    }
    if (ec) return ec;
    it.increment(ec);
    if (ec) return ec;
  }
  return {};
}

std::error_code remove_single(const path& p) {
  std::error_code ec;
  fs::remove(p, ec);
  if (!ec || !is_permission_error(ec)) return ec;
  // Windows refuses to delete a read-only file; let the owner write it and try once more,
  // putting the old mode back when that did not help.
  const auto old = detail::grant_owner_write(p);
  if (!old) return ec;
  std::error_code retry;
  fs::remove(p, retry);
  if (retry) fs::permissions(p, *old, fs::perm_options::replace, retry);
  return retry ? ec : std::error_code{};
}

std::error_code remove_tree(const path& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
  if (!ec || !is_permission_error(ec)) return ec;
  // A read-only folder inside the tree keeps its entries. Give the owner write access to what
  // is left of the tree (never to anyone else, never outside it) and try once more.
  (void)detail::grant_owner_write(root);
  std::error_code walk_ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, walk_ec), end; !walk_ec && it != end;
       it.increment(walk_ec)) {
    std::error_code meta_ec;
    const auto meta = platform::item_meta(it->path(), meta_ec);
    if (meta && meta->type != ItemType::Link) (void)detail::grant_owner_write(it->path());
  }
  ec.clear();
  fs::remove_all(root, ec);
  return ec;
}

std::error_code remove_item(const path& p) {
  std::error_code ec;
  const auto meta = platform::item_meta(p, ec);
  if (!meta) return ec;
  return meta->type == ItemType::Directory ? remove_tree(p) : remove_single(p);
}

}  // namespace

Error io_error(std::error_code ec) { return Error(fmt::format("{} (os error {})", ec.message(), ec.value())); }

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos) return false;
  // Where the backslash separates folders, it and the colon of "C:" or "file:stream" are
  // not part of a plain name either.
  if constexpr (path::preferred_separator == L'\\') {
    if (name.find_first_of("\\:") != std::string_view::npos) return false;
  }
  return true;
}

Error not_a_plain_name(std::string_view name) {
  return Error(fmt::format("not a valid local file name: {}", protocol::debug_quoted(name)));
}

Result<path> local_download_target(const path& folder, std::string_view name) {
  if (!is_plain_name(name)) return not_a_plain_name(name);
  return folder / text::utf8_to_path(name);
}

path unique_dest(const path& folder, std::string_view name) {
  return unique_dest_for(folder, text::utf8_to_path(name));
}

Status copy_recursive(const path& source, const path& target) {
  if (auto ec = copy_tree(source, target, Links::Skip)) return io_error(ec);
  return ok_status();
}

Result<std::size_t> copy_local_items(const std::vector<path>& sources, const path& folder) {
  std::size_t count = 0;
  for (const path& source : sources) {
    const auto name = detail::last_component(source);
    if (!name) continue;
    // The name is taken as the file system spells it, so a name that is not valid text is
    // copied under the same name rather than a mangled one.
    const path target = unique_dest_for(folder, *name);
    if (detail::starts_with(target, source)) continue;  // into itself or below it
    if (auto ec = copy_tree(source, target, Links::Skip)) return io_error(ec);
    ++count;
  }
  return count;
}

namespace detail {

Result<std::size_t> move_local_items(const std::vector<path>& sources, const path& folder, const RenameFn& rename) {
  std::size_t count = 0;
  for (const path& source : sources) {
    const auto name = last_component(source);
    if (!name) continue;
    path target = folder / *name;
    if (starts_with(target, source)) continue;  // already there, or into itself
    if (exists_nofollow(target)) target = unique_dest_for(folder, *name);
    std::error_code ec = rename(source, target);
    if (ec && platform::is_cross_device(ec)) {
      ec = copy_tree(source, target, Links::Recreate);
      if (!ec) ec = remove_item(source);
    }
    if (ec) return io_error(ec);
    ++count;
  }
  return count;
}

std::optional<fs::perms> grant_owner_write(const path& p) {
  std::error_code ec;
  const fs::perms old = fs::status(p, ec).permissions();
  if (ec || (old & fs::perms::owner_write) != fs::perms::none) return std::nullopt;
  // Only the owner's bit: clearing a read-only flag must not open the item to other users.
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) return std::nullopt;
  return old;
}

}  // namespace detail

Result<std::size_t> move_local_items(const std::vector<path>& sources, const path& folder) {
  return detail::move_local_items(sources, folder, [](const path& from, const path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  });
}

Result<std::size_t> delete_local(const std::vector<path>& paths) {
  for (const path& p : paths) {
    if (auto ec = remove_item(p)) return io_error(ec);
  }
  return paths.size();
}

Status rename_local(const path& from, const path& to) {
  // The bare system rename silently replaces an existing file at `to`; a rename in the pane
  // must never destroy another item. The same item under another spelling (a change of case
  // on a case-insensitive disk, or no change at all) is still renamed.
  if (exists_nofollow(from) && exists_nofollow(to)) {
    std::error_code same_ec;
    const bool same = fs::equivalent(from, to, same_ec);
    if (same_ec || !same) return io_error(std::make_error_code(std::errc::file_exists));
  }
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return io_error(ec);
  return ok_status();
}

Status create_local_file(const path& p) {
  std::error_code ec;
  if (const path parent = p.parent_path(); !parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return io_error(ec);
  }
  if (auto err = platform::create_new_file(p)) return io_error(err);
  return ok_status();
}

path default_local_dir() { return platform::home_dir().value_or(platform::system_root()); }

std::vector<std::pair<std::string, path>> local_drive_roots() {
  std::vector<std::pair<std::string, path>> out;
  for (auto& d : platform::drive_roots()) out.emplace_back(std::move(d.label), std::move(d.root));
  return out;
}

}  // namespace orvexa::local_fs
