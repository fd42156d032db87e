/*
 * Turns raw entry data into the short texts and symbols the views draw: a time stamp becomes a
 * local date, a long name is cut to a number of characters, and an entry gets a symbol. The
 * functions keep no state, and input they cannot present gets a plain fallback, a dash for a time
 * and a page symbol for a file.
 */
#include "app/display.hpp"

#include "platform/local_time.hpp"
#include "text/utf8.hpp"

#include <cinttypes>
#include <cstdio>

namespace orvexa::app {
namespace {

// The calendar's range: -262143-01-01 00:00:00 to 262142-12-31 23:59:59 UTC.
constexpr std::int64_t MIN_SECONDS = -8'334'601'315'200;
constexpr std::int64_t MAX_SECONDS = 8'210'266'876'799;

constexpr std::string_view NO_TIME = "—";

// "%Y": four digits at least, with a sign outside the years 0 to 9999.
std::string year_text(std::int64_t year) {
  char buf[32];
  // The sign counts towards the width of five: 10000 gives "+10000" and -5 gives "-0005".
  if (year >= 0 && year <= 9999) std::snprintf(buf, sizeof buf, "%04" PRId64, year);
  else std::snprintf(buf, sizeof buf, "%+05" PRId64, year);
  return buf;
}

bool prefixed(std::string_view mime, std::string_view prefix) {
  return mime.size() > 5 && mime.starts_with(prefix);
}

}  // namespace

std::string format_timestamp(std::optional<std::int64_t> unix_seconds) {
  if (!unix_seconds || *unix_seconds < MIN_SECONDS || *unix_seconds > MAX_SECONDS) return std::string(NO_TIME);
  auto t = platform::local_time(*unix_seconds);
  if (!t) return std::string(NO_TIME);
  char rest[32];
  std::snprintf(rest, sizeof rest, "-%02d-%02d %02d:%02d", t->month, t->day, t->hour, t->minute);
  return year_text(t->year) + rest;
}

std::string truncate_name(std::string_view text, std::size_t max) {
  // An invalid byte counts as one character.
  const std::size_t keep = max == 0 ? 0 : max - 1;
  std::size_t count = 0, pos = 0, keep_end = 0;
  while (pos < text.size()) {
    // Remembers the byte offset at which the character after the kept ones starts, so the cut
    // never splits a UTF-8 sequence. With "abcdef" and a `max` of 4, `keep` is 3 and the result is
    // "abc…"; "abcd" has 4 characters and stays whole.
    if (count == keep) keep_end = pos;
    const std::size_t width = text::valid_width_at(text, pos);
    pos += width == 0 ? 1 : width;
    ++count;
  }
  if (count <= max) return std::string(text);
  std::string out(text.substr(0, keep_end));
  out += "…";
  return out;
}

std::string_view entry_icon(const protocol::FileEntry& entry) {
  using protocol::EntryKind;
  switch (entry.kind) {
    case EntryKind::Directory: return "📁";
    case EntryKind::Symlink: return "🔗";
    case EntryKind::Other: return "\u2699";
    case EntryKind::File: break;
  }
  std::string_view mime = entry.mime_hint;
  if (prefixed(mime, "image/")) return "\U0001F5BC";
  if (prefixed(mime, "audio/")) return "🎵";
  if (prefixed(mime, "video/")) return "🎬";
  // Matched anywhere in the MIME hint, and before the text test, so an archive type wins over
  // likely text.
  for (std::string_view word : {"zip", "tar", "gzip", "zstd", "deb"}) {
    if (mime.find(word) != std::string_view::npos) return "📦";
  }
  if (entry.is_likely_text()) return "📝";
  return "📄";
}

}  // namespace orvexa::app
