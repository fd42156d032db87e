/*
 * Runs a command through the shell and collects its merged output in one string, which stays empty
 * when popen fails.
 */
#include "run_command.hpp"

#include <cstdio>

namespace orvexa::test_support {

std::string run_command(const std::string& command) {
  std::string out;
  std::string line = command + " 2>&1";
  if (std::FILE* p = ::popen(line.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace orvexa::test_support
