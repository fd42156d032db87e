/*
 * Turns an instant into local date and time through the C runtime's conversion. On Windows, an
 * instant the runtime refuses is shifted by the current zone offset and split into a date by
 * integer arithmetic.
 */
#include "platform/local_time.hpp"

#include <ctime>

namespace orvexa::platform {
namespace {

// `tm` counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
LocalTime from_tm(const std::tm& t) {
  return {std::int64_t{t.tm_year} + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

}  // namespace

#ifdef _WIN32

std::optional<LocalTime> local_time(std::int64_t unix_seconds) {
  std::tm t{};
  const __time64_t when = unix_seconds;
  if (_localtime64_s(&t, &when) == 0) return from_tm(t);
  // The C runtime converts only 1970 to 3000; elsewhere take today's offset from UTC, which is
  // as near as Windows' own rules reach.
  const __time64_t now = _time64(nullptr);
  std::tm local_now{};
  if (_localtime64_s(&local_now, &now) != 0) return std::nullopt;
  // Reading the local fields back as if they were UTC leaves the offset: 7200 for a zone two hours
  // ahead.
  const std::int64_t offset = static_cast<std::int64_t>(_mkgmtime64(&local_now) - now);
  const std::int64_t shifted = unix_seconds + offset;
  // Civil date of the shifted instant (days from 1970-01-01, proleptic Gregorian).
  std::int64_t days = shifted / 86400, secs = shifted % 86400;
  // Division rounds toward zero, so -1 gives day 0 and second -1; this makes it day -1, second
  // 86399.
  if (secs < 0) secs += 86400, --days;
  // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year. Day -1
  // becomes 719467: era 4, `yoe` 369, `doy` 305, `mp` 9, which is 1969-12-31.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return LocalTime{year, month, day, static_cast<int>(secs / 3600), static_cast<int>(secs % 3600 / 60)};
}

#else

std::optional<LocalTime> local_time(std::int64_t unix_seconds) {
  const std::time_t when = static_cast<std::time_t>(unix_seconds);
  // Refuses an instant that a narrower `time_t` would cut short.
  if (static_cast<std::int64_t>(when) != unix_seconds) return std::nullopt;
  std::tm t{};
  if (!::localtime_r(&when, &t)) return std::nullopt;
  return from_tm(t);
}

#endif

}  // namespace orvexa::platform
