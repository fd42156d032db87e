/*
 * Reads whole files up to a size limit and replaces files by way of a temporary one. Both
 * directions clear errno before a stream operation and turn it into an Error afterwards, because
 * streams themselves report only that something failed.
 */
#include "tls/file_io.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace orvexa::tls::detail {
namespace fs = std::filesystem;

namespace {

// The C library's errno describes why a stream failed to open, read or write.
Error errno_error(int fallback) {
  int err = errno ? errno : fallback;
  return Error(std::error_code(err, std::generic_category()).message());
}

}  // namespace

FileText read_file(const fs::path& path) {
  FileText r;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.error = errno_error(ENOENT);
    return r;
  }
  r.opened = true;
  std::array<char, 8192> buf;
  while (in) {
    errno = 0;
    in.read(buf.data(), buf.size());
    r.text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    // Tested after each chunk, so at most one buffer beyond the limit is held; a file of exactly
    // the limit passes.
    if (r.text.size() > MAX_READ_FILE_BYTES) {
      r.text.clear();
      r.error = Error("file is larger than 1 MiB");
      return r;
    }
  }
  // Reaching the end of the file sets eof and fail but not bad, so only a real read error is
  // reported.
  if (in.bad()) r.error = errno_error(EIO);
  return r;
}

Result<std::string> read_text(const fs::path& path) {
  FileText f = read_file(path);
  if (f.error) return std::move(*f.error);
  return std::move(f.text);
}

Status replace_file(const fs::path& target, std::string_view text, bool owner_only) {
  std::random_device rd;
  // Built from path pieces: the name need not be text in the system's code page.
  fs::path tmp_name = ".";
  tmp_name += target.filename();
  // A target "client.key" gives ".client.key.tmp-" and random digits. Staying in the target's
  // directory keeps the rename within one file system.
  tmp_name += ".tmp-" + std::to_string(rd()) + std::to_string(rd());
  const fs::path tmp = target.parent_path() / tmp_name;
  auto fail = [&](Error e) -> Status {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return e;
  };
  errno = 0;
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) return fail(errno_error(EIO));
  if (owner_only) {
    std::error_code ec;
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) return fail(Error(ec.message()));
  }
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so a full disk shows in the stream state before the
  // old file is replaced.
  out.close();
  if (!out) return fail(errno_error(EIO));
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) return fail(Error(ec.message()));
  return ok_status();
}

}  // namespace orvexa::tls::detail
