#pragma once
// The command line: what it may hold, and how it turns into the start-up values of the window.

#include "platform/platform.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvexa::app {

// What the command line hands to the window: it only pre-fills the sign-in form.
struct LaunchConfig {
  std::string protocol;
  std::string server;
  std::string server_name;
  std::string username;
  std::optional<std::filesystem::path> certs;  // after tilde expansion; none when not given

  friend bool operator==(const LaunchConfig&, const LaunchConfig&) = default;
};

// The program ends before any window opens: help (status 0) or a malformed command line (2).
struct LaunchExit {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error

  friend bool operator==(const LaunchExit&, const LaunchExit&) = default;
};

using LaunchOutcome = std::variant<LaunchConfig, LaunchExit>;

// What the command line reads besides its arguments.
struct LaunchEnvironment {
  platform::xdg::Getenv env;                  // USER, USERNAME
  std::optional<std::filesystem::path> home;  // for "~" in --certs
};

// Parses the arguments after the program name. Pure: the environment comes in as a value.
LaunchOutcome parse_command_line(const std::vector<std::string>& args, const LaunchEnvironment& env);

}  // namespace orvexa::app
