#pragma once
// The local pane's first folder.

#include "protocol/records.hpp"

#include <filesystem>
#include <vector>

namespace orvexa::app {

struct StartFolder {
  std::filesystem::path dir;               // the folder shown
  std::vector<protocol::FileEntry> entries;  // its rows, hidden items left out; empty on failure
};

// Lists `folder` for the local pane. When it cannot be listed, the folder stays as given with
// no rows, and nothing is reported.
StartFolder list_start_folder(const std::filesystem::path& folder);

}  // namespace orvexa::app
