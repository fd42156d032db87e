#include "logging/logging.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace orvexa::logging {
namespace {

std::mutex g_mutex;
std::string g_filter{DEFAULT_FILTER};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool parse_level(std::string_view text, spdlog::level::level_enum& out) {
  static constexpr std::pair<std::string_view, spdlog::level::level_enum> names[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},   {"off", spdlog::level::off}};
  for (auto [name, level] : names) {
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      out = level;
      return true;
    }
  }
  return false;
}

bool covers(std::string_view prefix, std::string_view target) {
  if (target.substr(0, prefix.size()) != prefix) return false;
  return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

}  // namespace

spdlog::level::level_enum level_for(std::string_view filter, std::string_view target) {
  auto best = spdlog::level::off;
  std::size_t best_len = 0;
  bool matched = false;
  while (!filter.empty()) {
    auto comma = filter.find(',');
    auto directive = trim(filter.substr(0, comma));
    filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
    if (directive.empty()) continue;

    auto eq = directive.find('=');
    spdlog::level::level_enum level;
    if (eq == std::string_view::npos) {
      // A bare level applies to every target; a bare name means that target at trace.
      if (parse_level(directive, level)) {
        if (!matched) best = level;
      } else if (covers(directive, target) && directive.size() >= best_len) {
        best = spdlog::level::trace, best_len = directive.size(), matched = true;
      }
      continue;
    }
    auto name = trim(directive.substr(0, eq));
    if (!parse_level(trim(directive.substr(eq + 1)), level)) continue;
    if (covers(name, target) && (!matched || name.size() >= best_len)) {
      best = level, best_len = name.size(), matched = true;
    }
  }
  return best;
}

bool valid_filter(std::string_view filter) {
  bool any = false;
  while (!filter.empty()) {
    auto comma = filter.find(',');
    auto directive = trim(filter.substr(0, comma));
    filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
    if (directive.empty()) continue;
    any = true;
    auto eq = directive.find('=');
    spdlog::level::level_enum level;
    if (eq == std::string_view::npos) continue;  // a bare level or a bare target
    if (trim(directive.substr(0, eq)).empty() || !parse_level(trim(directive.substr(eq + 1)), level)) return false;
  }
  return any;
}

void install(std::string_view filter) {
  std::lock_guard lock(g_mutex);
  g_filter = std::string(filter);
  spdlog::drop_all();
}

spdlog::logger& logger(std::string_view target) {
  std::lock_guard lock(g_mutex);
  std::string name(target);
  if (auto existing = spdlog::get(name)) return *existing;
  static auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  auto created = std::make_shared<spdlog::logger>(name, sink);
  created->set_pattern(RECORD_PATTERN, spdlog::pattern_time_type::utc);
  created->set_level(level_for(g_filter, target));
  spdlog::register_logger(created);
  return *created;
}

}  // namespace orvexa::logging
