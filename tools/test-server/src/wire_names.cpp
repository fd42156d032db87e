#include "wire_names.hpp"

#include "file_facts.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace orvexa::test_server {

bool sendable_entry(std::string_view folder, std::string_view name) {
  if (text::is_valid(name)) return true;
  fmt::print(stderr, "left out a name that is not UTF-8: {}\n", text::to_lossy(join_remote(folder, name)));
  return false;
}

std::optional<protocol::RemotePath> sendable_link_target(std::string_view link, std::string target) {
  if (text::is_valid(target)) return protocol::RemotePath(std::move(target));
  fmt::print(stderr, "left out the target of {}, which is not UTF-8: {}\n", text::to_lossy(link), text::to_lossy(target));
  return std::nullopt;
}

}  // namespace orvexa::test_server
