/*
 * Checks how timestamps, long names and entry icons become display text, and how long toasts live.
 * The first three tests walk tables of inputs and wanted strings; the timestamp table also
 * switches the process's time zone through Zone, which restores it between rows. The toast test
 * carries one list through pushes and expiry with times passed in, so nothing waits on a real
 * clock.
 */
#include "app/display.hpp"
#include "app/toasts.hpp"
#include "test_os.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvexa::app {
namespace {

using namespace std::chrono_literals;
using protocol::EntryKind;
using protocol::FileEntry;

// Runs with the given POSIX TZ, then puts the old one back.
class Zone {
 public:
  explicit Zone(const char* tz) : saved_(test_support::get_env("TZ")) {
    // The old value is already in saved_ here; the new one counts once the zone is read again.
    test_support::set_env("TZ", tz);
    test_support::reread_time_zone();
  }
  ~Zone() {
    test_support::set_env("TZ", saved_);
    test_support::reread_time_zone();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(FormatTimestamp, LocalTimeToTheMinuteOrADash) {
  struct Case {
    const char* tz;
    std::optional<std::int64_t> secs;
    std::string want;
  };
  // POSIX offsets are positive west of UTC, so CET-1 is an hour ahead and second 0 reads 01:00.
  // Seconds are cut, not rounded: 1710000059 is 16:00:59 UTC and shows as 21:30 in IST-5:30.
  const Case cases[] = {
      {"UTC0", std::nullopt, "—"},
      {"UTC0", 0, "1970-01-01 00:00"},
      {"CET-1", 0, "1970-01-01 01:00"},
      {"UTC0", -1, "1969-12-31 23:59"},
      {"UTC0", 1710000000, "2024-03-09 16:00"},
      {"IST-5:30", 1710000059, "2024-03-09 21:30"},
      {"UTC0", 253402300800, "+10000-01-01 00:00"},
      {"UTC0", std::numeric_limits<std::int64_t>::max(), "—"},
      {"UTC0", std::numeric_limits<std::int64_t>::min(), "—"},
      {"UTC0", 8'210'266'876'800, "—"},  // one past the calendar's last second
  };
  for (const auto& c : cases) {
    Zone zone(c.tz);
    EXPECT_EQ(format_timestamp(c.secs), c.want) << c.tz << " " << c.secs.value_or(-42);
  }
}

TEST(TruncateName, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  // The ellipsis takes one of the max characters: ten letters cut to 4 keep three. A limit of 0
  // still yields it unless the text is empty. The last literal is split so that c and d are not
  // read as hex digits.
  const Case cases[] = {
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 4, "abc…"},
      {"abcdefghij", 1, "…"},
      {"abcdefghij", 0, "…"},
      {"", 0, ""},
      {"ééééé", 5, "ééééé"},
      {"ééééé", 3, "éé…"},
      {"📁📁📁", 2, "📁…"},
      {"ab\xFF" "cd", 3, "ab…"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_name(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(EntryIcon, ByKindThenMimeHint) {
  auto make = [](EntryKind kind, std::string mime, std::string name = "x.bin") {
    FileEntry e;
    e.kind = kind;
    e.mime_hint = std::move(mime);
    e.name = std::move(name);
    return e;
  };
  struct Case {
    FileEntry entry;
    std::string_view want;
  };
  // Kind is decided before the hint, so a directory marked image/png stays a folder. Hints match
  // by case, and an empty hint leaves the choice to the name.
  const Case cases[] = {
      {make(EntryKind::Directory, "image/png"), "📁"},
      {make(EntryKind::Symlink, "text/plain"), "🔗"},
      {make(EntryKind::Other, ""), "\u2699"},
      {make(EntryKind::File, "image/png"), "\U0001F5BC"},
      {make(EntryKind::File, "audio/ogg"), "🎵"},
      {make(EntryKind::File, "video/mp4"), "🎬"},
      {make(EntryKind::File, "application/gzip"), "📦"},
      {make(EntryKind::File, "application/x-tar"), "📦"},
      {make(EntryKind::File, "application/vnd.debian.binary-package"), "📦"},
      {make(EntryKind::File, "application/x-deb"), "📦"},
      {make(EntryKind::File, "Application/ZIP"), "📄"},
      {make(EntryKind::File, "text/plain"), "📝"},
      {make(EntryKind::File, "", "notes.md"), "📝"},
      {make(EntryKind::File, "application/octet-stream"), "📄"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_icon(c.entry), c.want) << c.entry.mime_hint;
}

TEST(Toasts, KeepTheNewestSixAndExpireAtFiveSeconds) {
  const auto t0 = Clock::time_point{} + 100s;
  std::vector<Toast> toasts;
  // Toast i is raised at i seconds; the seventh push drops t0, which puts t3 at index 2.
  for (int i = 0; i < 7; ++i) push_toast(toasts, "t" + std::to_string(i), i == 3 ? ToastKind::Error : ToastKind::Info, t0 + i * 1s);
  ASSERT_EQ(toasts.size(), MAX_TOASTS);
  EXPECT_EQ(toasts.front().message, "t1");
  EXPECT_EQ(toasts.back().message, "t6");
  EXPECT_EQ(toasts[2].kind, ToastKind::Error);

  struct Step {
    Clock::duration at;
    std::string first;
    std::size_t left;
  };
  // The steps share one list, so their times must rise. At 8.5 s t3 is 5.5 seconds old and gone,
  // t4 is 4.5 and stays.
  const Step steps[] = {
      {5s + 999ms, "t1", 6},  // t1 was raised at 1 s: not yet five seconds old
      {6s, "t2", 5},
      {8s + 500ms, "t4", 3},
      {11s, "", 0},
  };
  for (const auto& s : steps) {
    expire_toasts(toasts, t0 + s.at);
    ASSERT_EQ(toasts.size(), s.left);
    if (s.left) {
      EXPECT_EQ(toasts.front().message, s.first);
    }
  }
}

}  // namespace
}  // namespace orvexa::app
