#pragma once
// Plain-text log on standard output, one line per record: time, level, target, message.
// Records go through named targets ("orvexa", "orvexa::net"); the filter, taken from the
// environment, sets a level per target prefix ("orvexa=info,orvexa::net=debug").

#include <spdlog/logger.h>

#include <string>
#include <string_view>

namespace orvexa::logging {

// The environment variable that holds the filter, and the filter used when it is unset.
inline constexpr const char* FILTER_ENV = "ORVEXA_LOG";
inline constexpr std::string_view DEFAULT_FILTER = "orvexa=info";
// One record: UTC time with microseconds, level, target, message.
inline constexpr const char* RECORD_PATTERN = "%Y-%m-%dT%H:%M:%S.%fZ %5l %n: %v";

// Installs the stdout sink and the filter; call once at start-up. Safe to skip in tests:
// loggers then write to stdout at "info" for every target.
void install(std::string_view filter);

// The level a target gets under a filter: the directive with the longest matching target
// prefix (a target covers its children: "orvexa" covers "orvexa::net"), else the bare
// level of the filter, else off.
spdlog::level::level_enum level_for(std::string_view filter, std::string_view target);

// Whether every directive of a filter reads as a level, a target, or target=level. A filter
// that does not is replaced by the default at start-up rather than silencing everything.
bool valid_filter(std::string_view filter);

// The logger of a target, created on first use with the installed filter's level.
spdlog::logger& logger(std::string_view target);

}  // namespace orvexa::logging
