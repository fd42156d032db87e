#include "app/launch.hpp"
#include "platform/platform.hpp"
#include <cstdio>
int main(int argc, char** argv) {
  using namespace orvexa;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto outcome = app::parse_command_line(args, {platform::env_var, platform::home_dir()});
  if (auto* exit = std::get_if<app::LaunchExit>(&outcome)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  return 0;
}
