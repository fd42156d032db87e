/*
 * Checks how a filter text sets the level of a log target and what a written record looks like.
 * The filter is a list of directives separated by commas: level_for picks the level for one
 * target, while valid_filter judges the text as a whole. The record test sends a message through a
 * real spdlog logger into a string stream and compares the result.
 */
#include "logging/logging.hpp"

#include <gtest/gtest.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>

namespace orvexa::logging {
namespace {

TEST(LogFilter, LongestTargetPrefixWins) {
  using spdlog::level::level_enum;
  // With two matching directives the more specific target decides, so orvexa::net gets debug
  // although orvexa says info. A target that nothing matches is off.
  struct Case {
    std::string_view filter, target;
    level_enum want;
  } cases[] = {
      {"orvexa=info", "orvexa", spdlog::level::info},
      {"orvexa=info", "orvexa::net", spdlog::level::info},            // parents cover children
      {"orvexa=info", "orvexan", spdlog::level::off},                 // not a child, only a longer name
      {"orvexa=info,orvexa::net=debug", "orvexa::net", spdlog::level::debug},
      {"orvexa::net=debug,orvexa=warn", "orvexa::net", spdlog::level::debug},  // order does not matter
      {"orvexa::net=debug,orvexa=warn", "orvexa", spdlog::level::warn},
      {"warn", "orvexa::net", spdlog::level::warn},                  // a bare level covers everything
      {"error,orvexa=debug", "orvexa", spdlog::level::debug},
      {"orvexa=nonsense", "orvexa", spdlog::level::off},              // bad directives are skipped
      {"", "orvexa", spdlog::level::off},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(level_for(c.filter, c.target), c.want) << c.filter << " / " << c.target;
  }
}

// One bad directive makes the whole text invalid, although level_for merely skips it and uses the
// rest. Spaces around names and levels are allowed, but a text without any directive is not valid.
TEST(LogFilter, InvalidFiltersAreRecognised) {
  const std::pair<std::string_view, bool> cases[] = {
      {"orvexa=info", true},     {"orvexa::net=debug,warn", true}, {"orvexa", true}, {"debug", true},
      {" orvexa = warn ", true}, {"orvexa=nonsense", false},       {"=info", false}, {"", false},
      {" , ", false},            {"orvexa=info,x=loud", false},
  };
  for (auto [filter, want] : cases) EXPECT_EQ(valid_filter(filter), want) << filter;
}

}  // namespace
}  // namespace orvexa::logging

namespace orvexa::logging {
namespace {

TEST(LogRecord, OnePlainLineWithTimeLevelTargetAndMessage) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  spdlog::logger log("orvexa::net", sink);
  // The time has to be written in UTC because the record marks it with a Z.
  log.set_pattern(RECORD_PATTERN, spdlog::pattern_time_type::utc);
  log.warn("watch_dir error: {}", "gone");
  // The line ends the system's way ("\r\n" on Windows).
  const std::string eol = spdlog::details::os::default_eol;
  // The expression must match the entire output, so a second line or any extra text would fail
  // too.
  EXPECT_TRUE(std::regex_match(
      out.str(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z warning orvexa::net: watch_dir error: gone)" + eol)))
      << out.str();
}

}  // namespace
}  // namespace orvexa::logging
