/*
 * Collects each distinct character of incoming text once, in the order first met. The add
 * overloads all end in the text one, which passes characters to note, and note appends to order_
 * only what basic_ and beyond_ do not hold yet. So order_ only grows, and its length can serve as
 * a mark.
 */
#include "app/seen_characters.hpp"

#include "text/utf8.hpp"

namespace orvexa::app {

void SeenCharacters::note(char32_t c) {
  if (c < basic_.size()) {
    if (basic_[c]) return;
    basic_[c] = true;
  } else if (!beyond_.insert(c).second) {
    return;
  }
  order_.push_back(c);
}

void SeenCharacters::add(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {  // most names are plain ASCII: no decoding
      if (!basic_[byte]) note(byte);
      ++pos;
      continue;
    }
    note(text::decode_lossy_at(text, pos));
  }
}

void SeenCharacters::add(const std::vector<protocol::FileEntry>& entries) {
  for (const auto& e : entries) {
    add(e.name);
    if (e.symlink_target) add(e.symlink_target->str());
  }
}

void SeenCharacters::add(const std::vector<protocol::MountInfo>& mounts) {
  for (const auto& m : mounts) {
    add(m.mount_point.str());
    add(m.fs_type);
    add(m.label);
  }
}

void SeenCharacters::add(const protocol::FileProperties& p) {
  add(p.name);
  add(p.path.str());
  add(p.mime_type);
  if (p.owner_name) add(*p.owner_name);
  if (p.group_name) add(*p.group_name);
  if (p.symlink_target) add(p.symlink_target->str());
}

// With five characters noted, since(3) gives the last two. The span points into order_, so a later
// add may invalidate it.
std::span<const char32_t> SeenCharacters::since(std::size_t generation) const {
  if (generation >= order_.size()) return {};
  return std::span<const char32_t>(order_).subspan(generation);
}

}  // namespace orvexa::app
