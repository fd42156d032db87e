#pragma once
// Unix seconds as the local wall-clock time, with the zone offset in force at that instant.

#include <cstdint>
#include <optional>

namespace orvexa::platform {

struct LocalTime {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
};

// None when the system cannot convert that instant.
std::optional<LocalTime> local_time(std::int64_t unix_seconds);

}  // namespace orvexa::platform
