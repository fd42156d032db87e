/*
 * Turns records into bytes and back, with one field list per record type driving all three passes.
 * Sizer adds up the length, Encoder writes and Decoder reads; each picks an overload by field type
 * and recurses through nested records, optionals, lists and sum types. Encoder writes through a
 * bare pointer without bounds checks, so sizing has to come first, and sizing is also where
 * invalid paths are refused. Decoder checks the remaining input before each read and stops at the
 * first failure.
 */
#include "protocol/codec.hpp"

#include "text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

namespace orvexa::protocol {
namespace {

// Field lists of the records, in wire order. Each yields a tuple of references so that
// sizing, encoding and decoding share one description.
#define ORVEXA_FIELDS(Type, ...)                                  \
  template <typename S>                                           \
    requires std::same_as<std::remove_const_t<S>, Type>           \
  auto fields([[maybe_unused]] S& s) {                                         \
    return std::tie(__VA_ARGS__);                                 \
  }

// The order of the fields is the wire format: moving, adding or removing one shifts the bytes
// after it, so both peers must change together. The same overload binds to a const record for
// encoding and to a mutable one for decoding.
ORVEXA_FIELDS(MountInfo, s.mount_point, s.fs_type, s.label)
ORVEXA_FIELDS(DiskSpaceInfo, s.total_bytes, s.free_bytes, s.available_bytes)
ORVEXA_FIELDS(FileEntry, s.name, s.path, s.kind, s.size, s.permissions, s.modified_unix, s.symlink_target,
              s.mime_hint, s.is_hidden)
ORVEXA_FIELDS(FileProperties, s.name, s.path, s.parent, s.kind, s.mime_type, s.size_bytes, s.disk_usage_bytes,
              s.file_count, s.dir_count, s.partial_scan, s.permissions, s.owner_uid, s.owner_name, s.group_gid,
              s.group_name, s.created_unix, s.modified_unix, s.accessed_unix, s.inode, s.hard_links,
              s.symlink_target, s.is_hidden, s.is_readonly, s.disk_space)
ORVEXA_FIELDS(StreamChunk, s.data, s.eof)

using Q = Request;
// The order of these lines does not reach the wire. A variant's index is its position in the
// Variant type.
ORVEXA_FIELDS(Q::Hello, s.client_version)
ORVEXA_FIELDS(Q::Login, s.client_version, s.username, s.password)
ORVEXA_FIELDS(Q::EnrollClient, s.client_version, s.username, s.password, s.client_name)
ORVEXA_FIELDS(Q::ListDir, s.path, s.show_hidden)
ORVEXA_FIELDS(Q::Stat, s.path)
ORVEXA_FIELDS(Q::CreateDir, s.path)
ORVEXA_FIELDS(Q::CreateFile, s.path)
ORVEXA_FIELDS(Q::Rename, s.from, s.to)
ORVEXA_FIELDS(Q::Copy, s.sources, s.destination)
ORVEXA_FIELDS(Q::Move, s.sources, s.destination)
ORVEXA_FIELDS(Q::Delete, s.paths, s.to_trash)
ORVEXA_FIELDS(Q::Search, s.path, s.query, s.max_results)
ORVEXA_FIELDS(Q::StreamRead, s.path, s.offset, s.limit)
ORVEXA_FIELDS(Q::StreamWrite, s.path, s.offset, s.truncate, s.total_size)
ORVEXA_FIELDS(Q::WatchDir, s.path)
ORVEXA_FIELDS(Q::Properties, s.path)
ORVEXA_FIELDS(Q::ComputeChecksum, s.path)
ORVEXA_FIELDS(Q::Chmod, s.path, s.mode, s.recursive)
ORVEXA_FIELDS(Q::Compress, s.sources, s.archive)
ORVEXA_FIELDS(Q::Extract, s.archive, s.destination)
ORVEXA_FIELDS(Q::DiskUsage, s.path)

using R = Response;
// Alternatives without fields, such as Ok and WriteReady, yield an empty tuple and so encode as
// the 4-byte index alone.
ORVEXA_FIELDS(R::Hello, s.server_version, s.hostname, s.home_dir, s.root_dir, s.mounts)
ORVEXA_FIELDS(R::LoginOk, s.server_version, s.hostname, s.username, s.home_dir, s.root_dir, s.mounts)
ORVEXA_FIELDS(R::EnrollOk, s.ca_cert_pem, s.client_cert_pem, s.client_key_pem, s.hostname)
ORVEXA_FIELDS(R::AuthFailed, s.message, s.retry_after_secs, s.attempts_remaining)
ORVEXA_FIELDS(R::DirListing, s.path, s.canonical_path, s.entries)
ORVEXA_FIELDS(R::Stat, s.entry)
ORVEXA_FIELDS(R::Ok)
ORVEXA_FIELDS(R::OpSummary, s.items_processed, s.bytes_processed)
ORVEXA_FIELDS(R::SearchResults, s.entries)
ORVEXA_FIELDS(R::StreamMeta, s.total_size, s.offset)
ORVEXA_FIELDS(R::WriteReady)
ORVEXA_FIELDS(R::WriteComplete, s.bytes_written)
ORVEXA_FIELDS(R::WatchStarted, s.path)
ORVEXA_FIELDS(R::Error, s.code, s.message)
ORVEXA_FIELDS(R::Properties, s.properties)
ORVEXA_FIELDS(R::Checksum, s.path, s.sha256, s.bytes_hashed)
ORVEXA_FIELDS(R::DiskUsage, s.info)

using W = WatchEvent;
ORVEXA_FIELDS(W::FileCreated, s.path)
ORVEXA_FIELDS(W::FileModified, s.path)
ORVEXA_FIELDS(W::FileRemoved, s.path)
ORVEXA_FIELDS(W::FileRenamed, s.from, s.to)
ORVEXA_FIELDS(W::Rescan, s.path)

#undef ORVEXA_FIELDS

template <typename T>
concept Record = requires(const T& t) { fields(t); };

// The types that wrap a variant in `value`. They have no field list, so they do not match Record
// and the overloads stay unambiguous.
template <typename T>
concept Sum = std::same_as<T, Request> || std::same_as<T, Response> || std::same_as<T, WatchEvent>;

// A new enum used in a record has to be added here and given its own count in variant_count.
template <typename T>
concept Enumeration = std::same_as<T, EntryKind> || std::same_as<T, ErrorCode>;

// The exact widths that may travel. A field of another integer type has no matching `get` in
// Decoder, since a bool& cannot bind to it, so it stops the build.
template <typename T>
concept Integer = std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t> || std::same_as<T, std::int64_t>;

// Upper bound for a decoded enum index. It must equal the number of enumerators, which must run
// from 0 without gaps; if the enum grows and this does not, new values still encode but are
// rejected on decoding.
template <Enumeration E>
constexpr std::uint32_t variant_count() {
  if constexpr (std::same_as<E, EntryKind>) {
    return 4;
  } else {
    return 10;
  }
}

// Integers travel little-endian; on a big-endian host the bytes are swapped.
template <typename T>
T from_little_endian(T v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    using U = std::make_unsigned_t<T>;
    // The swap works on the unsigned type of the same width, so an i64 keeps its bit pattern.
    U u = static_cast<U>(v);
    if constexpr (sizeof(T) == 4) u = __builtin_bswap32(u);
    if constexpr (sizeof(T) == 8) u = __builtin_bswap64(u);
    return static_cast<T>(u);
  }
}

// ---- sizing ----------------------------------------------------------------------------

// Adds up the encoded length; a path that is not UTF-8 clears `ok` (and sizing stops there).
struct Sizer {
  // Each `add` must count exactly what the matching `put` in Encoder writes; counting less would
  // let Encoder run past the end of its buffer. A 3-byte text counts 8 + 3 = 11.
  std::size_t n = 0;
  bool ok = true;

  void add(bool) { n += 1; }
  template <Integer T>
  void add(T) { n += sizeof(T); }
  template <Enumeration E>
  void add(E) { n += 4; }
  void add(const std::string& s) { n += 8 + s.size(); }
  void add(const RemotePath& p) {
    // A path may hold raw bytes that are not UTF-8. The flag makes encoded_len return an error and
    // drop the sum, so `n` has no meaning once it is cleared.
    if (!text::is_valid(p.view())) ok = false;
    n += 8 + p.str().size();
  }
  // Byte vectors match this plain overload ahead of the list template, so they are counted, and in
  // Encoder copied, as one block.
  void add(const std::vector<std::uint8_t>& bytes) { n += 8 + bytes.size(); }
  template <typename T>
  void add(const std::optional<T>& o) {
    // The tag byte is there in both cases: an absent u32 takes 1 byte, a present one 1 + 4 = 5.
    n += 1;
    if (o) add(*o);
  }
  template <typename T>
  void add(const std::vector<T>& list) {
    n += 8;
    for (const T& x : list) {
      if (!ok) return;
      add(x);
    }
  }
  template <Record T>
  void add(const T& r) {
    std::apply([&](const auto&... f) { (add(f), ...); }, fields(r));
  }
  template <Sum T>
  void add(const T& s) {
    n += 4;
    std::visit([&](const auto& v) { add(v); }, s.value);
  }
};

// The shortest encoding of a T: that of its empty value (empty texts and lists, absent
// optionals), so no input of n bytes holds more than n / min_encoded_len<T>() elements.
template <typename T>
std::size_t min_encoded_len() {
  // Computed once per element type. Decoder divides by the result, so a type used in a list must
  // encode to at least one byte.
  static const std::size_t len = [] {
    Sizer s;
    s.add(T{});
    return s.n;
  }();
  return len;
}

// ---- encoding --------------------------------------------------------------------------

struct Encoder {
  // The next byte to write. It moves forward with each put and is not checked against an end, so
  // the buffer must have the size Sizer gave.
  std::uint8_t* out;

  template <typename T>
  void le(T v) {
    v = from_little_endian(v);  // the same swap both ways
    // memcpy is used because `out` can sit at any address, with no alignment for T.
    std::memcpy(out, &v, sizeof(T));
    out += sizeof(T);
  }
  void raw(const void* p, std::size_t n) {
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(out, p, n);
    out += n;
  }

  void put(bool b) { *out++ = b ? 1 : 0; }
  template <Integer T>
  void put(T v) { le(v); }
  template <Enumeration E>
  void put(E e) { le(static_cast<std::uint32_t>(e)); }
  void put(const std::string& s) {
    le(static_cast<std::uint64_t>(s.size()));
    raw(s.data(), s.size());
  }
  void put(const RemotePath& p) { put(p.str()); }
  void put(const std::vector<std::uint8_t>& bytes) {
    le(static_cast<std::uint64_t>(bytes.size()));
    raw(bytes.data(), bytes.size());
  }
  template <typename T>
  void put(const std::optional<T>& o) {
    put(o.has_value());
    if (o) put(*o);
  }
  template <typename T>
  void put(const std::vector<T>& list) {
    le(static_cast<std::uint64_t>(list.size()));
    for (const T& x : list) put(x);
  }
  template <Record T>
  void put(const T& r) {
    // The comma fold runs left to right, which puts the fields out in the order of their list.
    std::apply([&](const auto&... f) { (put(f), ...); }, fields(r));
  }
  template <Sum T>
  void put(const T& s) {
    // The alternative's position in the variant is what the peer sees, so reordering alternatives
    // changes the meaning of existing indexes.
    le(static_cast<std::uint32_t>(s.value.index()));
    std::visit([&](const auto& v) { put(v); }, s.value);
  }
};

// ---- decoding --------------------------------------------------------------------------

constexpr std::size_t kListReserveBytes = 1 << 20;

// Reads from the front of the input. Every read returns false on failure, with the
// failure's text in `error`; the caller then stops and discards what it built.
struct Decoder {
  // Moves forward only after a check against `end`, so `p` does not pass it. Lengths are compared
  // with remaining() and not added to `p` first, as a huge length could overflow the pointer.
  const std::uint8_t* p;
  const std::uint8_t* end;
  std::string error;

  std::size_t remaining() const { return static_cast<std::size_t>(end - p); }

  // Returns false so that a caller can record the text and leave in one statement.
  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }
  bool eof() { return fail("io error: unexpected end of file"); }

  template <typename T>
  bool le(T& v) {
    if (remaining() < sizeof(T)) return eof();
    std::memcpy(&v, p, sizeof(T));
    v = from_little_endian(v);
    p += sizeof(T);
    return true;
  }

  bool get(bool& b) {
    if (remaining() < 1) return eof();
    std::uint8_t v = *p++;
    // Bytes other than 0 and 1 are an error and are not read as true.
    if (v > 1) return fail(fmt::format("invalid u8 while decoding bool, expected 0 or 1, found {}", v));
    b = v == 1;
    return true;
  }
  template <Integer T>
  bool get(T& v) { return le(v); }

  // Shared by enums and sum types. Index 12 with a count of 10 fails with "invalid value: integer
  // `12`, expected variant index 0 <= i < 10".
  bool variant_index(std::uint32_t& index, std::uint32_t count) {
    if (!le(index)) return false;
    if (index >= count) {
      return fail(fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}", index, count));
    }
    return true;
  }
  template <Enumeration E>
  bool get(E& e) {
    std::uint32_t index = 0;
    if (!variant_index(index, variant_count<E>())) return false;
    e = static_cast<E>(index);
    return true;
  }

  bool get(std::string& s) {
    std::uint64_t len = 0;
    if (!le(len)) return false;
    // Compared as a 64-bit value before the cast and the pointer step, so a length of 2^64 - 1
    // fails here.
    if (len > remaining()) return fail("io error: ");
    std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    if (auto err = text::validate(text)) return fail("string is not valid utf8: " + err->text());
    s.assign(text);
    p += len;
    return true;
  }
  // Goes through the text overload, so a decoded path is valid UTF-8, as encoding requires.
  bool get(RemotePath& path) {
    std::string s;
    if (!get(s)) return false;
    path = RemotePath(std::move(s));
    return true;
  }
  bool get(std::vector<std::uint8_t>& bytes) {
    std::uint64_t len = 0;
    if (!le(len)) return false;
    if (len > remaining()) return eof();
    bytes.assign(p, p + len);
    p += len;
    return true;
  }
  template <typename T>
  bool get(std::optional<T>& o) {
    if (remaining() < 1) return eof();
    std::uint8_t tag = *p++;
    if (tag == 0) {
      o.reset();
      return true;
    }
    if (tag != 1) return fail(fmt::format("tag for enum is not valid, found {}", tag));
    // The value is built in place and then filled. On failure the optional holds a partly read
    // value, which goes when the record is discarded.
    return get(o.emplace());
  }
  template <typename T>
  bool get(std::vector<T>& list) {
    std::uint64_t count = 0;
    if (!le(count)) return false;
    list.clear();
    // The count is the peer's claim. Room is reserved for at most about 1 MiB of elements
    // up front; once that fills, for as many as the rest of the input can still hold.
    const std::size_t min_len = min_encoded_len<T>();
    // Elements already read plus what the rest could hold at the minimum size, capped by the
    // claimed count. A claim of 1,000,000 with 80 bytes left and a minimum of 8 gives 10.
    auto can_hold = [&] { return std::min<std::uint64_t>(count, list.size() + remaining() / min_len); };
    list.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(can_hold(), kListReserveBytes / sizeof(T))));
    for (std::uint64_t i = 0; i < count; ++i) {
      // Growth is bounded by the input as well. When the rest cannot hold another element,
      // `list.size() + 1` still makes room for one, whose decoding then fails and ends the loop.
      if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(can_hold(), list.size() + 1));
      if (!get(list.emplace_back())) return false;
    }
    return true;
  }
  template <Record T>
  bool get(T& r) {
    // The && fold reads the fields in order and stops at the first failure, keeping that failure's
    // text in `error`.
    return std::apply([&](auto&... f) { return (get(f) && ...); }, fields(r));
  }
  template <Sum T>
  bool get(T& s) {
    using V = typename T::Variant;
    // Taken from the variant itself, so new alternatives need no separate count, unlike enums.
    constexpr auto count = static_cast<std::uint32_t>(std::variant_size_v<V>);
    std::uint32_t index = 0;
    if (!variant_index(index, count)) return false;
    return get_alternative(s, index, std::make_index_sequence<count>{});
  }
  template <Sum T, std::size_t... I>
  bool get_alternative(T& s, std::uint32_t index, std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I && (ok = get(s.value.template emplace<I>()), true)) || ...);
    return ok;
  }
};

}  // namespace

template <WireRecord T>
Result<std::size_t> encoded_len(const T& record) {
  Sizer s;
  s.add(record);
  if (!s.ok) return Error(std::string(INVALID_PATH_MESSAGE));
  return s.n;
}

template <WireRecord T>
void encode_into(const T& record, std::span<std::uint8_t> out) {
  Encoder e{out.data()};
  e.put(record);
}

template <WireRecord T>
Result<std::vector<std::uint8_t>> encode(const T& record) {
  auto len = encoded_len(record);
  if (!len) return std::move(len).error();
  // Sized exactly once, so encode_into fills it from the first byte to the last.
  std::vector<std::uint8_t> out(*len);
  encode_into(record, out);
  return out;
}

// Leftover input is not looked at, so success does not mean that `bytes` was used up. On failure
// the half-filled record is dropped and just the error text leaves.
template <WireRecord T>
Result<T> decode(std::span<const std::uint8_t> bytes) {
  Decoder d{bytes.data(), bytes.data() + bytes.size(), {}};
  T record;
  if (!d.get(record)) return Error(std::move(d.error));
  return record;
}

#define ORVEXA_INSTANTIATE(T)                                                            \
  template Result<std::size_t> encoded_len<T>(const T&);                                 \
  template void encode_into<T>(const T&, std::span<std::uint8_t>);                       \
  template Result<std::vector<std::uint8_t>> encode<T>(const T&);                        \
  template Result<T> decode<T>(std::span<const std::uint8_t>);

// The header only declares these templates, so other source files link against the instances made
// here. A type added to WireRecord needs a line too, or its callers fail to link.
ORVEXA_INSTANTIATE(Request)
ORVEXA_INSTANTIATE(Response)
ORVEXA_INSTANTIATE(StreamChunk)
ORVEXA_INSTANTIATE(WatchEvent)

#undef ORVEXA_INSTANTIATE

}  // namespace orvexa::protocol
