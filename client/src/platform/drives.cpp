#include "platform/drives.hpp"

#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvexa::platform {

std::vector<DriveRoot> drive_roots() {
  std::vector<DriveRoot> roots;
#ifdef _WIN32
  // Probing each letter (rather than asking for a drive list) also leaves out drives that are
  // listed but not ready, such as an empty card reader; without the system's "no disk" box.
  DWORD old_mode = 0;
  ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string label{letter, ':'};
    std::filesystem::path root(label + "\\");
    std::error_code ec;
    (void)std::filesystem::status(root, ec);
    if (!ec) roots.push_back({std::move(label), std::move(root)});
  }
  ::SetThreadErrorMode(old_mode, nullptr);
#else
  roots.push_back({"/", std::filesystem::path("/")});
#endif
  return roots;
}

std::filesystem::path system_root() {
#ifdef _WIN32
  return std::filesystem::path("C:\\");
#else
  return std::filesystem::path("/");
#endif
}

}  // namespace orvexa::platform
