#pragma once
// Opening a web address in the user's browser.

#include <string>

namespace orvexa::platform {

// Hands `url` to the system's opener and returns at once; a failure is silent. Only http and
// https addresses are passed on, as one argument, never through a shell.
void open_in_browser(const std::string& url);

}  // namespace orvexa::platform
