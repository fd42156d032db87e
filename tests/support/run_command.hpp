#pragma once
// Runs a shell command and returns what it printed (standard output and error).

#include <string>

namespace orvexa::test_support {

std::string run_command(const std::string& command);

}  // namespace orvexa::test_support
