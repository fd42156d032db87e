#pragma once
// Opening a web page in the user's browser.

#include <string>

namespace orvexa::platform {

// Hands `url` to the desktop's opener and returns at once; a failure is silent (the link
// stays where it was). Only http and https addresses are opened.
void open_web_page(const std::string& url);

}  // namespace orvexa::platform
