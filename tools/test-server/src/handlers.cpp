/*
 * Answers the requests that take a single reply. handle_request lets a request pass once its
 * session has signed in, apart from the few that come before sign-in, and std::visit then picks
 * the Handler overload for its type. Overloads that take paths resolve them through the jail first
 * and work on the real path; helpers pass failures up as a Refusal, which the overload turns into
 * an error reply. Lasting state is in the ServerContext and the Session, while a Handler lives for
 * one request.
 */
#include "handlers.hpp"

#include "archive.hpp"
#include "file_facts.hpp"
#include "wire_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gnutls/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace orvexa::test_server {
namespace {

using protocol::ErrorCode;
using protocol::Request;
using protocol::Response;

// How much ComputeChecksum reads at a time, so its memory use does not grow with the file.
constexpr std::size_t kReadBlock = 512 * 1024;

Response ok() { return Response{Response::Ok{}}; }
Response summary(std::uint64_t items, std::uint64_t bytes) { return Response{Response::OpSummary{items, bytes}}; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Compares path text without asking the disk, so both paths must be resolved already. Equal paths
// count as within, and the slash test keeps siblings apart: /a/b holds /a/b/c but not /a/bc.
bool is_within(const fs::path& inner, const fs::path& outer) {
  const auto& i = inner.native();
  const auto& o = outer.native();
  return i == o || (i.size() > o.size() && i.compare(0, o.size(), o) == 0 && i[o.size()] == '/');
}

// Does not follow links, so a dangling link counts as present. Rename needs only the success,
// Chmod also the mode.
Result<struct stat, Refusal> lstat_of(const fs::path& real, std::string_view remote) {
  struct stat st {};
  if (::lstat(real.c_str(), &st) != 0) return refusal_from_errno(errno, "cannot read", remote);
  return st;
}

// Callers may treat the result as a folder without testing again. Messages name the path the
// client sent, not the real one.
Result<fs::path, Refusal> resolve_folder(const ServerContext& ctx, const protocol::RemotePath& remote) {
  auto real = ctx.jail.resolve(remote.view(), LastLink::Follow);
  if (!real) return real;
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0) return refusal_from_errno(errno, "cannot open", remote.view());
  if (!S_ISDIR(st.st_mode)) return Refusal{ErrorCode::NotADirectory, fmt::format("not a folder: {}", remote)};
  return real;
}

// The file system type and a label for the served folder's mount, from the kernel's table.
protocol::MountInfo served_mount(const fs::path& root) {
  // These fallbacks stay when the table cannot be read or no line matches.
  protocol::MountInfo mount{protocol::RemotePath(root.string()), "unknown", root.filename().string()};
  std::ifstream table("/proc/self/mounts");
  std::string line;
  std::size_t best = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    // The longest mount point holding the root wins: with /srv and /srv/data mounted, a root of
    // /srv/data/x takes the type of /srv/data. On a tie the later line wins, because a later mount
    // on the same point covers the earlier one.
    if (is_within(root, point) && point.size() >= best) {
      best = point.size();
      mount.fs_type = type;
    }
  }
  return mount;
}

// What a request reports back. copy_tree counts each file, link and folder as an item, while
// move_item counts one for the whole tree it moves.
struct Tally {
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;
};

// Copies `src` to `dst` (which does not exist): links as links, special files left out.
std::optional<Refusal> copy_tree(const fs::path& src, const fs::path& dst, Tally& tally) {
  // Judged by lstat(), so a link to a folder is copied as a link and the recursion cannot run
  // round a loop of links.
  struct stat st {};
  if (::lstat(src.c_str(), &st) != 0) return refusal_from_errno(errno, "cannot read", src.string());
  std::error_code ec;
  if (S_ISLNK(st.st_mode)) {
    fs::copy_symlink(src, dst, ec);
    if (ec) return refusal_from_error(ec, "cannot copy", src.string());
    ++tally.items;
  } else if (S_ISREG(st.st_mode)) {
    // With copy_options::none an existing `dst` is an error, so nothing is overwritten.
    fs::copy_file(src, dst, fs::copy_options::none, ec);
    if (ec) return refusal_from_error(ec, "cannot copy", src.string());
    ++tally.items;
    tally.bytes += static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    // Starts with full access for the owner alone, because the source's mode may lack the write
    // bit needed to fill the folder. The real mode is set after the contents are in.
    if (::mkdir(dst.c_str(), 0700) != 0) return refusal_from_errno(errno, "cannot create", dst.string());
    ++tally.items;
    // Passing `ec` to increment() makes a read failure end the loop and be reported below, where
    // the plain ++ would throw.
    for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
      if (auto r = copy_tree(it->path(), dst / it->path().filename(), tally)) return r;
    }
    if (ec) return refusal_from_error(ec, "cannot list", src.string());
    ::chmod(dst.c_str(), st.st_mode & 07777);
  }
  return std::nullopt;
}

// A rename that never replaces what is at `dst` (two requests racing for one name cannot
// overwrite each other), or a copy and a removal across file systems.
std::optional<Refusal> move_item(const fs::path& src, const fs::path& dst, Tally& tally) {
  // The kernel tests the target and renames in one step; a separate check would leave a gap
  // between the two.
  int moved = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL) {
    // The file system cannot refuse to replace; the callers checked that `dst` was free.
    moved = ::rename(src.c_str(), dst.c_str());
  }
  if (moved == 0) {
    ++tally.items;
    return std::nullopt;
  }
  // `errno` comes from whichever rename ran last. EXDEV means the two paths are on different file
  // systems, where only a copy can work.
  if (errno != EXDEV) return refusal_from_errno(errno, "cannot move", src.string());
  // Counted apart because a move reports one item however large the tree: a folder with 3 files is
  // 4 items copied but 1 moved. Only the bytes carry over, so a plain rename reports none.
  Tally copied;
  if (auto r = copy_tree(src, dst, copied)) return r;
  std::error_code ec;
  // Runs only after the whole copy succeeded, so a failed copy leaves the source in place.
  fs::remove_all(src, ec);
  if (ec) return refusal_from_error(ec, "cannot remove", src.string());
  ++tally.items;
  tally.bytes += copied.bytes;
  return std::nullopt;
}

// Resolves and checks the whole list before the caller acts, so one bad path refuses the request
// while nothing has changed yet. An empty list gives an empty result, not a refusal.
Result<std::vector<fs::path>, Refusal> resolve_items(const ServerContext& ctx, const std::vector<protocol::RemotePath>& paths) {
  std::vector<fs::path> out;
  for (const auto& p : paths) {
    auto real = ctx.jail.resolve_item(p.view());
    if (!real) return std::move(real).error();
    struct stat st {};
    if (::lstat(real->c_str(), &st) != 0) return refusal_from_errno(errno, "cannot read", p.view());
    out.push_back(std::move(*real));
  }
  return out;
}

// std::visit needs an overload for every request type, so a new type without one fails to compile.
// Only references are held; the context and the session must outlive the handler.
class Handler {
 public:
  Handler(ServerContext& ctx, Session& session) : ctx_(ctx), session_(session) {}

  Response operator()(const Request::Hello&) {
    return Response{Response::Hello{std::string(kServerVersion), ctx_.hostname, root_remote(), root_remote(), mounts()}};
  }

  // The certificate is tested before the password, so an attempt without one neither reaches the
  // user table nor counts towards a lockout. sign_in() comes last, and from then on handle_request
  // lets the connection's other requests through.
  Response operator()(const Request::Login& r) {
    if (!session_.client_cert_verified()) {
      return Response{Response::Error{ErrorCode::Unauthorized, "sign-in needs an enrolled client certificate"}};
    }
    if (auto refused = check_password(r.username, r.password)) return *refused;
    session_.sign_in(r.username);
    return Response{
        Response::LoginOk{std::string(kServerVersion), ctx_.hostname, r.username, root_remote(), root_remote(), mounts()}};
  }

  // Asks for no certificate, since this is how a client gets one, but runs the same password check
  // and lockout as Login. It does not sign the session in.
  Response operator()(const Request::EnrollClient& r) {
    if (auto refused = check_password(r.username, r.password)) return *refused;
    // Calling an empty std::function would throw, so a server without an issuer answers with an
    // error instead.
    if (!ctx_.issue_certificate) return Response{Response::Error{ErrorCode::IoError, "enrollment is not available"}};
    auto issued = ctx_.issue_certificate(r.username);
    if (!issued) {
      return Response{Response::Error{ErrorCode::IoError, fmt::format("cannot issue a client certificate: {:#}", issued.error())}};
    }
    return Response{Response::EnrollOk{std::move(issued->ca_cert_pem), std::move(issued->client_cert_pem),
                                       std::move(issued->client_key_pem), ctx_.hostname}};
  }

  Response operator()(const Request::ListDir& r) {
    auto dir = resolve_folder(ctx_, r.path);
    if (!dir) return error_response(std::move(dir).error());
    auto entries = list_entries(*dir, dir->string(), r.show_hidden);
    if (!entries) return error_response(std::move(entries).error());
    return Response{Response::DirListing{r.path, protocol::RemotePath(dir->string()), std::move(*entries)}};
  }

  Response operator()(const Request::Stat& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Keep);
    if (!real) return error_response(std::move(real).error());
    auto entry = entry_for(*real, real->string());
    if (!entry) return error_response(std::move(entry).error());
    return Response{Response::Stat{std::move(*entry)}};
  }

  Response operator()(const Request::CreateDir& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Keep);
    if (!real) return error_response(std::move(real).error());
    if (::mkdir(real->c_str(), 0755) == 0) return ok();
    // Saved at once, because the lstat() below may overwrite errno.
    int err = errno;
    // An existing folder is fine: uploads create every folder of a tree, existing or not.
    struct stat st {};
    // lstat() does not follow links, so an existing link to a folder is still reported as a clash.
    if (err == EEXIST && ::lstat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
    return error_response(refusal_from_errno(err, "cannot create folder", r.path.view()));
  }

  Response operator()(const Request::CreateFile& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Keep);
    if (!real) return error_response(std::move(real).error());
    // O_CREAT with O_EXCL tests and creates in one step: an existing file is refused, not opened,
    // and a link at the last name is not followed.
    int fd = ::open(real->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return error_response(refusal_from_errno(errno, "cannot create file", r.path.view()));
    ::close(fd);
    return ok();
  }

  Response operator()(const Request::Rename& r) {
    auto from = ctx_.jail.resolve_item(r.from.view());
    if (!from) return error_response(std::move(from).error());
    auto to = ctx_.jail.resolve_item(r.to.view());
    if (!to) return error_response(std::move(to).error());
    // Must come before the equality shortcut, or renaming a missing item to itself would report
    // success.
    if (auto st = lstat_of(*from, r.from.view()); !st) return error_response(std::move(st).error());
    if (*from == *to) return ok();
    std::error_code ec;
    // Names the clash for the client and also covers the plain rename() in move_item, which would
    // replace the target.
    if (fs::exists(fs::symlink_status(*to, ec))) {
      return Response{Response::Error{ErrorCode::AlreadyExists, fmt::format("already exists: {}", r.to)}};
    }
    // The kernel reports this case with EINVAL, the same code move_item reads as a file system
    // without the no-replace rename, so it is caught here with its own message.
    if (is_within(*to, *from)) {
      return Response{Response::Error{ErrorCode::InvalidPath, fmt::format("cannot move a folder into itself: {}", r.from)}};
    }
    Tally tally;
    if (auto bad = move_item(*from, *to, tally)) return error_response(std::move(*bad));
    return ok();
  }

  Response operator()(const Request::Copy& r) {
    auto dest = resolve_folder(ctx_, r.destination);
    if (!dest) return error_response(std::move(dest).error());
    auto sources = resolve_items(ctx_, r.sources);
    if (!sources) return error_response(std::move(sources).error());
    Tally tally;
    for (const auto& src : *sources) {
      // Copying /r/a into /r/a/b would let the walk meet the copy it is making. A source that is a
      // plain file can never hold the destination and passes.
      if (is_within(*dest, src)) {
        return Response{Response::Error{ErrorCode::InvalidPath, fmt::format("cannot copy a folder into itself: {}", src.string())}};
      }
      // A clash gets a new name, so copying "a.txt" into its own folder makes "a (copy).txt".
      if (auto bad = copy_tree(src, unique_dest(*dest, src.filename().string()), tally)) return error_response(std::move(*bad));
    }
    return summary(tally.items, tally.bytes);
  }

  Response operator()(const Request::Move& r) {
    auto dest = resolve_folder(ctx_, r.destination);
    if (!dest) return error_response(std::move(dest).error());
    auto sources = resolve_items(ctx_, r.sources);
    if (!sources) return error_response(std::move(sources).error());
    Tally tally;
    for (const auto& src : *sources) {
      fs::path target = *dest / src.filename();
      // Not counted as moved. Without this line the check below would find the item itself and
      // report a clash.
      if (target == src) continue;  // already there
      if (is_within(*dest, src)) {
        return Response{Response::Error{ErrorCode::InvalidPath, fmt::format("cannot move a folder into itself: {}", src.string())}};
      }
      std::error_code ec;
      // Unlike Copy, a move picks no new name for a clash but refuses.
      if (fs::exists(fs::symlink_status(target, ec))) {
        return Response{Response::Error{ErrorCode::AlreadyExists, fmt::format("already exists: {}", target.string())}};
      }
      if (auto bad = move_item(src, target, tally)) return error_response(std::move(*bad));
    }
    return summary(tally.items, tally.bytes);
  }

  Response operator()(const Request::Delete& r) {
    auto items = resolve_items(ctx_, r.paths);
    if (!items) return error_response(std::move(items).error());
    std::error_code ec;
    if (r.to_trash) {
      fs::create_directories(ctx_.trash_dir, ec);
      if (ec) return error_response(refusal_from_error(ec, "cannot create trash folder", "trash"));
    }
    Tally tally;
    for (const auto& item : *items) {
      if (r.to_trash) {
        // Another delete may take the free name first; then try the next one.
        std::optional<Refusal> bad;
        for (int attempt = 0; attempt < 8; ++attempt) {
          bad = move_item(item, unique_dest(ctx_.trash_dir, item.filename().string()), tally);
          // Only a taken name is worth another round, as unique_dest then finds the next one.
          // Other refusals are returned at once, and so is the last clash after 8 attempts.
          if (!bad || bad->code != ErrorCode::AlreadyExists) break;
        }
        if (bad) return error_response(std::move(*bad));
        continue;
      }
      // remove_all() returns how many entries it removed and deletes links, not what they point
      // at. A folder with 4 files counts as 1 item here, and an item that is already gone counts
      // as 0 without an error.
      auto removed = fs::remove_all(item, ec);
      if (ec) return error_response(refusal_from_error(ec, "cannot delete", item.string()));
      tally.items += removed > 0 ? 1 : 0;
    }
    return summary(tally.items, 0);
  }

  // Looks for the query inside names, not contents, ignoring ASCII case: "Rep" finds
  // "my-report.txt". An error in the walk ends it, and the hits so far are the answer.
  Response operator()(const Request::Search& r) {
    auto dir = resolve_folder(ctx_, r.path);
    if (!dir) return error_response(std::move(dir).error());
    // The client can lower the limit but not raise it above kSearchResultCap; asking for 0 gives
    // an empty answer.
    std::uint64_t cap = std::min(r.max_results, kSearchResultCap);
    std::string needle = lower_ascii(r.query);
    std::vector<protocol::FileEntry> hits;
    // An empty needle would match every name, so it is answered with no hits before the walk
    // starts.
    if (needle.empty()) return Response{Response::SearchResults{std::move(hits)}};
    std::error_code ec;
    // Without the option to follow folder links the walk does not descend into them, and folders
    // it may not read are skipped instead of ending it.
    fs::recursive_directory_iterator it(*dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && hits.size() < cap; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!sendable_entry(it->path().parent_path().native(), name)) {
        // Nothing below it could be sent either.
        it.disable_recursion_pending();
        continue;
      }
      if (lower_ascii(name).find(needle) == std::string::npos) continue;
      // An item that vanished since the walk listed it is left out.
      if (auto entry = entry_for(it->path(), it->path().string())) hits.push_back(std::move(*entry));
    }
    return Response{Response::SearchResults{std::move(hits)}};
  }

  Response operator()(const Request::Properties& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Keep);
    if (!real) return error_response(std::move(real).error());
    auto props = properties_for(*real, kPropertiesScanBudget);
    if (!props) return error_response(std::move(props).error());
    // Nothing above the served folder is the client's.
    if (*real == ctx_.jail.root()) props->parent.reset();
    return Response{Response::Properties{std::move(*props)}};
  }

  Response operator()(const Request::ComputeChecksum& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Follow);
    if (!real) return error_response(std::move(real).error());
    int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_response(refusal_from_errno(errno, "cannot open", r.path.view()));
    // Closes the file on every return below. It points at the local `fd`, which is declared first
    // and so outlives it.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    struct stat st {};
    // Asks the open descriptor, so the file checked is the file read, even if the path changes in
    // between.
    if (::fstat(fd, &st) != 0) return error_response(refusal_from_errno(errno, "cannot read", r.path.view()));
    if (S_ISDIR(st.st_mode)) return Response{Response::Error{ErrorCode::IsADirectory, fmt::format("is a folder: {}", r.path)}};
    if (!S_ISREG(st.st_mode)) return Response{Response::Error{ErrorCode::InvalidPath, fmt::format("not a file: {}", r.path)}};

    gnutls_hash_hd_t hash = nullptr;
    if (gnutls_hash_init(&hash, GNUTLS_DIG_SHA256) < 0) return Response{Response::Error{ErrorCode::IoError, "SHA-256 unavailable"}};
    std::vector<std::uint8_t> buffer(kReadBlock);
    std::uint64_t total = 0;
    for (;;) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) {
        // Saved before gnutls_hash_deinit(), which may change errno. The null there throws the
        // digest away but still frees the handle.
        int err = errno;
        gnutls_hash_deinit(hash, nullptr);
        return error_response(refusal_from_errno(err, "cannot read", r.path.view()));
      }
      if (n == 0) break;
      gnutls_hash(hash, buffer.data(), static_cast<std::size_t>(n));
      // Adds up the bytes really hashed, not st_size, so the total fits the digest even if the
      // file grows meanwhile.
      total += static_cast<std::uint64_t>(n);
    }
    std::array<std::uint8_t, 32> digest{};
    // Writes the digest and frees the handle in one call, so `hash` must not be used afterwards.
    gnutls_hash_deinit(hash, digest.data());
    std::string hex;
    hex.reserve(64);
    // Two digits for each byte, leading zero included, so 32 bytes always give 64 characters.
    for (auto b : digest) hex += fmt::format("{:02x}", b);
    return Response{Response::Checksum{r.path, std::move(hex), total}};
  }

  Response operator()(const Request::Chmod& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Follow);
    if (!real) return error_response(std::move(real).error());
    auto top = lstat_of(*real, r.path.view());
    if (!top) return error_response(std::move(top).error());
    // The targets are gathered before any mode changes, because a new mode could shut the iterator
    // out of folders it has yet to read.
    std::vector<fs::path> targets{*real};
    if (r.recursive && S_ISDIR(top->st_mode)) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(*real, ec), end; !ec && it != end; it.increment(ec)) {
        // chmod() would change what a link points at, which may lie anywhere.
        if (!it->is_symlink(ec)) targets.push_back(it->path());
      }
      if (ec) return error_response(refusal_from_error(ec, "cannot list", r.path.view()));
    }
    // Deepest first, so a mode without x on folders does not lock the walk out of them.
    std::uint64_t changed = 0;
    // The iterator names a folder before its contents, so going backwards reaches /a/b before /a.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
      // The mask drops everything but the permission, set-id and sticky bits: 0100755 becomes
      // 0755.
      if (::chmod(it->c_str(), r.mode & 07777) != 0) {
        return error_response(refusal_from_errno(errno, "cannot change permissions of", it->string()));
      }
      ++changed;
    }
    return summary(changed, 0);
  }

  Response operator()(const Request::Compress& r) {
    auto sources = resolve_items(ctx_, r.sources);
    if (!sources) return error_response(std::move(sources).error());
    // resolve_items accepts an empty list, so it is refused here, before an archive is started.
    if (sources->empty()) return Response{Response::Error{ErrorCode::InvalidPath, "nothing to compress"}};
    auto archive = ctx_.jail.resolve_item(r.archive.view());
    if (!archive) return error_response(std::move(archive).error());
    auto packed = compress_items(*sources, *archive);
    if (!packed) return error_response(std::move(packed).error());
    return Response{*packed};
  }

  // Only the two end points are resolved here; where each member would land is checked by
  // extract_archive.
  Response operator()(const Request::Extract& r) {
    auto archive = ctx_.jail.resolve(r.archive.view(), LastLink::Follow);
    if (!archive) return error_response(std::move(archive).error());
    auto dest = resolve_folder(ctx_, r.destination);
    if (!dest) return error_response(std::move(dest).error());
    auto unpacked = extract_archive(*archive, *dest);
    if (!unpacked) return error_response(std::move(unpacked).error());
    return Response{*unpacked};
  }

  // Describes the file system that holds the item, not the size of the item itself.
  Response operator()(const Request::DiskUsage& r) {
    auto real = ctx_.jail.resolve(r.path.view(), LastLink::Follow);
    if (!real) return error_response(std::move(real).error());
    auto space = disk_space_of(*real);
    if (!space) return error_response(std::move(space).error());
    return Response{Response::DiskUsage{*space}};
  }

  // Served on their streams by the stream handlers.
  Response operator()(const Request::StreamRead&) { return not_here(); }
  Response operator()(const Request::StreamWrite&) { return not_here(); }
  Response operator()(const Request::WatchDir&) { return not_here(); }

 private:
  protocol::RemotePath root_remote() const { return protocol::RemotePath(ctx_.jail.root().string()); }
  std::vector<protocol::MountInfo> mounts() const { return {served_mount(ctx_.jail.root())}; }

  // The stream requests need overloads for std::visit to compile, and this is their answer if one
  // gets this far.
  static Response not_here() { return Response{Response::Error{ErrorCode::ProtocolError, "this request needs its stream"}}; }

  // Nothing when the password is right; otherwise the refusal with the limiter's counters.
  std::optional<Response> check_password(const std::string& user, const std::string& password) {
    // Comes before the password check, so a locked name is refused even with the right password,
    // and that attempt is not recorded as a further failure.
    if (auto wait = ctx_.limiter.locked_for(user)) {
      return Response{Response::AuthFailed{fmt::format("Too many failed sign-in attempts; try again in {} s", *wait), *wait, 0u}};
    }
    if (ctx_.users.check(user, password)) {
      ctx_.limiter.record_success(user);
      return std::nullopt;
    }
    auto failure = ctx_.limiter.record_failure(user);
    // A wait set off by this very failure is told at once, not at the next attempt; otherwise the
    // client learns how many attempts remain.
    if (failure.retry_after_secs) {
      return Response{Response::AuthFailed{
          fmt::format("Too many failed sign-in attempts; try again in {} s", *failure.retry_after_secs),
          failure.retry_after_secs, 0u}};
    }
    return Response{Response::AuthFailed{"Invalid username or password", std::nullopt, failure.attempts_remaining}};
  }

  ServerContext& ctx_;
  Session& session_;
};

}  // namespace

// Lets a caller pick out these requests before handle_request, which has no real answer for them.
bool is_stream_request(const Request& request) {
  return request.is<Request::StreamRead>() || request.is<Request::StreamWrite>() || request.is<Request::WatchDir>();
}

// Builds a new Handler for each call, so requests served side by side on one connection share only
// the context and the session.
Response handle_request(ServerContext& ctx, Session& session, const Request& request) {
  // Nobody can have signed in yet when these arrive, and Login and EnrollClient check a password
  // themselves. A request type added later needs a sign-in unless it is listed here.
  bool open_to_all = request.is<Request::Hello>() || request.is<Request::Login>() || request.is<Request::EnrollClient>();
  if (!open_to_all && !session.user()) return Response{Response::Error{ErrorCode::Unauthorized, "sign in first"}};
  Handler handler(ctx, session);
  return std::visit(handler, request.value);
}

}  // namespace orvexa::test_server
