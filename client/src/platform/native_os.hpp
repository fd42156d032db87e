#pragma once
// Internal to the platform layer's sources: the native headers and the small conversions
// from native errors and times that they all share. Not for use outside client/src/platform.

#include <cstdint>
#include <optional>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvexa::platform::native {

#ifdef _WIN32

inline std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// FILETIME counts 100 ns ticks from 1601-01-01; zero means the time is not kept.
inline std::optional<std::int64_t> unix_seconds(FILETIME ft) {
  constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;
  const std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
  if (ticks < kEpochTicks) return std::nullopt;
  return static_cast<std::int64_t>((ticks - kEpochTicks) / 10000000ULL);
}

#else

inline std::error_code errno_error() { return {errno, std::generic_category()}; }

#endif

}  // namespace orvexa::platform::native
