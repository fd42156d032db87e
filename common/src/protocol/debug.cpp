/*
 * Renders protocol values as one line of readable text, for example `FileRenamed { from: "a", to:
 * "b" }`. Each debug_text overload for a record fills its own Writer and returns the string;
 * Writer::value chooses the format by type and calls back into debug_text for nested records.
 * Strings and paths go through debug_quoted, which escapes line breaks, other hidden characters
 * and bytes that are not UTF-8. The field names are written out by hand, so a field added to a
 * record appears here only once it is listed.
 */
#include "protocol/debug.hpp"

#include "text/utf8.hpp"

#include <fmt/format.h>

#include <array>
#include <concepts>
#include <optional>
#include <vector>

namespace orvexa::protocol {
namespace {

// Characters written as \u{..}: controls, separators other than the space, format
// characters, private use and noncharacters.
bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  // Both bounds are inclusive, so a single character has equal `lo` and `hi`.
  struct Range {
    char32_t lo, hi;
  };
  // The array size must follow the number of entries: more entries than that do not compile. The
  // scan below is linear, so it does not rely on their order.
  static constexpr std::array<Range, 28> kHidden = {{
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
      {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
      {0xD800, 0xDFFF},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  }};
  for (const Range& r : kHidden) {
    if (c >= r.lo && c <= r.hi) return false;
  }
  // The mask drops the plane and the lowest bit, so one comparison covers both: 0x1FFFE and
  // 0x1FFFF each give 0xFFFE, while 0xFFFD gives 0xFFFC and passes.
  if ((c & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF in every plane
  return true;
}

// Collects the output by appending. Every field type in a record needs a `value` overload;
// optionals and lists call `value` again for what they hold, so they nest freely.
class Writer {
 public:
  std::string out;

  void raw(std::string_view s) { out += s; }

  void value(const std::string& s) { out += debug_quoted(s); }
  void value(const RemotePath& p) { out += debug_quoted(p.view()); }
  void value(bool b) { out += b ? "true" : "false"; }
  // bool is kept out because it has its own overload and prints as a word, not as 1 or 0.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void value(T v) {
    fmt::format_to(std::back_inserter(out), "{}", v);
  }
  void value(ErrorCode c) { out += debug_text(c); }
  void value(EntryKind k) { out += debug_text(k); }
  void value(const DiskSpaceInfo& d) { out += debug_text(d); }
  void value(const MountInfo& m) { out += debug_text(m); }
  void value(const FileEntry& e) { out += debug_text(e); }
  void value(const FileProperties& p) { out += debug_text(p); }
  template <typename T>
  void value(const std::optional<T>& o) {
    // An absent value prints None and a present 5 prints Some(5), so an empty text, Some(""), can
    // be told from a missing one.
    if (!o) {
      out += "None";
      return;
    }
    out += "Some(";
    value(*o);
    out += ')';
  }
  template <typename T>
  void value(const std::vector<T>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The separator goes before each element but the first, so an empty list prints as [] and
      // two numbers as [1, 2].
      if (i) out += ", ";
      value(list[i]);
    }
    out += ']';
  }

  // Name { a: 1, b: 2 }
  template <typename... Fields>
  void record(std::string_view name, const Fields&... fields) {
    out += name;
    out += " { ";
    // Passed by reference to `field` for each pair in turn, which clears it after the first and so
    // puts commas just between fields. With no fields the result would have two spaces inside the
    // braces, which is why Ok and WriteReady use `raw`.
    bool first = true;
    (field(first, fields.first, fields.second), ...);
    out += " }";
  }
  // Name(value)
  template <typename T>
  void tuple(std::string_view name, const T& v) {
    out += name;
    out += '(';
    value(v);
    out += ')';
  }

 private:
  template <typename T>
  void field(bool& first, std::string_view name, const T* v) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    // Chosen by type alone: a std::string_view is written without quotes or escapes. Text that
    // needs them must arrive as std::string or RemotePath.
    if constexpr (std::same_as<T, std::string_view>) {
      out += *v;  // a marker written as it is
    } else {
      value(*v);
    }
  }
};

// A named field for Writer::record.
template <typename T>
std::pair<std::string_view, const T*> f(std::string_view name, const T& v) {
  // Holds a pointer and copies nothing, so the value must live until Writer::record returns.
  // Calling this directly in the argument list of `record` meets that.
  return {name, &v};
}

void escape_char(std::string& out, char32_t c) {
  switch (c) {
    case U'\\': out += "\\\\"; return;
    case U'"': out += "\\\""; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
}

}  // namespace

// Takes one step per character: plain ASCII is copied directly, a bad sequence is written as \x
// bytes, and the rest is decoded and then copied or escaped. Each branch advances `i`, which the
// loop needs in order to end.
std::string debug_quoted(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes can make the string grow beyond that.
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<std::uint8_t>(text[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t len = 0;
    auto rest = text.substr(i);
    // A UTF-8 character has at most 4 bytes, so this window is enough to judge the one at `i`. The
    // cut may split a later character, but that error has a valid_up_to above 0 and is ignored
    // here; later rounds look at those bytes from their own start.
    auto err = text::validate(rest.substr(0, std::min<std::size_t>(4, rest.size())));
    if (err && err->valid_up_to == 0) {
      // Not UTF-8 (a path may hold such bytes): write each byte of the bad sequence.
      len = err->error_len ? *err->error_len : rest.size();
      for (std::size_t k = 0; k < len; ++k) {
        fmt::format_to(std::back_inserter(out), "\\x{:02X}", static_cast<std::uint8_t>(rest[k]));
      }
      i += len;
      continue;
    }
    std::size_t start = i;
    // decode_at moves `i` past the character, so `start` to `i` spans its original bytes, which
    // are copied below without encoding them again.
    char32_t c = text::decode_at(text, i);
    if (c == U'\\' || c == U'"' || !is_printable(c)) {
      escape_char(out, c);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string debug_text(ErrorCode c) {
  // Indexed by the enum's numeric value, so the names must stand in the order of the enumerators.
  static constexpr std::array<std::string_view, 10> kNames = {
      "NotFound",     "PermissionDenied", "AlreadyExists", "InvalidPath", "NotADirectory",
      "IsADirectory", "Unauthorized",     "RateLimited",   "IoError",     "ProtocolError",
  };
  auto i = static_cast<std::size_t>(c);
  // A value beyond the table prints as a number, such as ErrorCode(12), and does not read outside
  // the array.
  return i < kNames.size() ? std::string(kNames[i]) : fmt::format("ErrorCode({})", i);
}

std::string debug_text(EntryKind k) {
  // The position is the enum value here too, and a value without a name falls back to
  // EntryKind(n).
  static constexpr std::array<std::string_view, 4> kNames = {"File", "Directory", "Symlink", "Other"};
  auto i = static_cast<std::size_t>(k);
  return i < kNames.size() ? std::string(kNames[i]) : fmt::format("EntryKind({})", i);
}

std::string debug_text(const DiskSpaceInfo& d) {
  Writer w;
  w.record("DiskSpaceInfo", f("total_bytes", d.total_bytes), f("free_bytes", d.free_bytes),
           f("available_bytes", d.available_bytes));
  // A member of a local object is not moved implicitly on return; without std::move the string
  // would be copied.
  return std::move(w.out);
}

std::string debug_text(const MountInfo& m) {
  Writer w;
  w.record("MountInfo", f("mount_point", m.mount_point), f("fs_type", m.fs_type), f("label", m.label));
  return std::move(w.out);
}

std::string debug_text(const FileEntry& e) {
  Writer w;
  w.record("FileEntry", f("name", e.name), f("path", e.path), f("kind", e.kind), f("size", e.size),
           f("permissions", e.permissions), f("modified_unix", e.modified_unix),
           f("symlink_target", e.symlink_target), f("mime_hint", e.mime_hint), f("is_hidden", e.is_hidden));
  return std::move(w.out);
}

// The order follows the field list in codec.cpp, but nothing ties the two together, so a change to
// the record has to be made in both.
std::string debug_text(const FileProperties& p) {
  Writer w;
  w.record("FileProperties", f("name", p.name), f("path", p.path), f("parent", p.parent), f("kind", p.kind),
           f("mime_type", p.mime_type), f("size_bytes", p.size_bytes), f("disk_usage_bytes", p.disk_usage_bytes),
           f("file_count", p.file_count), f("dir_count", p.dir_count), f("partial_scan", p.partial_scan),
           f("permissions", p.permissions), f("owner_uid", p.owner_uid), f("owner_name", p.owner_name),
           f("group_gid", p.group_gid), f("group_name", p.group_name), f("created_unix", p.created_unix),
           f("modified_unix", p.modified_unix), f("accessed_unix", p.accessed_unix), f("inode", p.inode),
           f("hard_links", p.hard_links), f("symlink_target", p.symlink_target), f("is_hidden", p.is_hidden),
           f("is_readonly", p.is_readonly), f("disk_space", p.disk_space));
  return std::move(w.out);
}

// Prints the name of the active alternative without a Response prefix. Those holding a single
// nested value or list use the Name(value) form, and the others with fields name each one.
std::string debug_text(const Response& r) {
  using R = Response;
  Writer w;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::same_as<T, R::Hello>) {
          w.record("Hello", f("server_version", v.server_version), f("hostname", v.hostname),
                   f("home_dir", v.home_dir), f("root_dir", v.root_dir), f("mounts", v.mounts));
        } else if constexpr (std::same_as<T, R::LoginOk>) {
          w.record("LoginOk", f("server_version", v.server_version), f("hostname", v.hostname),
                   f("username", v.username), f("home_dir", v.home_dir), f("root_dir", v.root_dir),
                   f("mounts", v.mounts));
        } else if constexpr (std::same_as<T, R::EnrollOk>) {
          // The client's private key is replaced by the marker and its content does not reach the
          // output. The two certificates are printed in full.
          w.record("EnrollOk", f("ca_cert_pem", v.ca_cert_pem), f("client_cert_pem", v.client_cert_pem),
                   f("client_key_pem", REDACTED_MARKER), f("hostname", v.hostname));
        } else if constexpr (std::same_as<T, R::AuthFailed>) {
          w.record("AuthFailed", f("message", v.message), f("retry_after_secs", v.retry_after_secs),
                   f("attempts_remaining", v.attempts_remaining));
        } else if constexpr (std::same_as<T, R::DirListing>) {
          w.record("DirListing", f("path", v.path), f("canonical_path", v.canonical_path), f("entries", v.entries));
        } else if constexpr (std::same_as<T, R::Stat>) {
          w.tuple("Stat", v.entry);
        } else if constexpr (std::same_as<T, R::Ok>) {
          w.raw("Ok");
        } else if constexpr (std::same_as<T, R::OpSummary>) {
          w.record("OpSummary", f("items_processed", v.items_processed), f("bytes_processed", v.bytes_processed));
        } else if constexpr (std::same_as<T, R::SearchResults>) {
          w.tuple("SearchResults", v.entries);
        } else if constexpr (std::same_as<T, R::StreamMeta>) {
          w.record("StreamMeta", f("total_size", v.total_size), f("offset", v.offset));
        } else if constexpr (std::same_as<T, R::WriteReady>) {
          w.raw("WriteReady");
        } else if constexpr (std::same_as<T, R::WriteComplete>) {
          w.record("WriteComplete", f("bytes_written", v.bytes_written));
        } else if constexpr (std::same_as<T, R::WatchStarted>) {
          w.record("WatchStarted", f("path", v.path));
        } else if constexpr (std::same_as<T, R::Error>) {
          w.record("Error", f("code", v.code), f("message", v.message));
        } else if constexpr (std::same_as<T, R::Properties>) {
          w.tuple("Properties", v.properties);
        } else if constexpr (std::same_as<T, R::Checksum>) {
          w.record("Checksum", f("path", v.path), f("sha256", v.sha256), f("bytes_hashed", v.bytes_hashed));
        } else {
          // A new alternative without its own branch lands here and stops the build, so it cannot
          // be printed as DiskUsage by accident.
          static_assert(std::same_as<T, R::DiskUsage>);
          w.tuple("DiskUsage", v.info);
        }
      },
      r.value);
  return std::move(w.out);
}

// Works as the Response overload does: events with one path use the Name(value) form, and the
// rename names its two paths so that old and new cannot be confused.
std::string debug_text(const WatchEvent& e) {
  using W = WatchEvent;
  Writer w;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::same_as<T, W::FileCreated>) {
          w.tuple("FileCreated", v.path);
        } else if constexpr (std::same_as<T, W::FileModified>) {
          w.tuple("FileModified", v.path);
        } else if constexpr (std::same_as<T, W::FileRemoved>) {
          w.tuple("FileRemoved", v.path);
        } else if constexpr (std::same_as<T, W::FileRenamed>) {
          w.record("FileRenamed", f("from", v.from), f("to", v.to));
        } else {
          // The last branch is checked at compile time as well, so a new kind of event must get
          // its own branch.
          static_assert(std::same_as<T, W::Rescan>);
          w.tuple("Rescan", v.path);
        }
      },
      e.value);
  return std::move(w.out);
}

}  // namespace orvexa::protocol
