#pragma once
// The characters of the texts the state takes in from outside (listings, search results,
// messages, loaded files), each once, in the order first met. The window asks what is new since
// it last looked, to give its fonts glyphs for them; nothing here knows of fonts.

#include "protocol/records.hpp"

#include <bitset>
#include <cstddef>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvexa::app {

class SeenCharacters {
 public:
  // Notes the characters of UTF-8 text; an invalid sequence counts as U+FFFD.
  void add(std::string_view text);
  // The names and link targets of listed entries; a listing's paths are its folder's and the
  // names, noted apart.
  void add(const std::vector<protocol::FileEntry>& entries);
  void add(const std::vector<protocol::MountInfo>& mounts);
  void add(const protocol::FileProperties& properties);

  // How many distinct characters were met so far; a new one adds one.
  std::size_t generation() const { return order_.size(); }
  // The characters first met after the first `generation` ones.
  std::span<const char32_t> since(std::size_t generation) const;

 private:
  void note(char32_t c);

  std::bitset<0x10000> basic_;  // the Basic Multilingual Plane, looked up by bit
  std::unordered_set<char32_t> beyond_;
  std::vector<char32_t> order_;
};

}  // namespace orvexa::app
