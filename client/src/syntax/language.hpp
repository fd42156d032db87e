#pragma once
// The editor's syntax languages, in their fixed order, and how a file's name picks one.

#include <cstdint>
#include <string_view>

namespace orvexa::syntax {

enum class Language : std::uint8_t {
  Rust,
  Python,
  JavaScript,
  Json,
  Config,
  Shell,
  CFamily,
  Markdown,
  PlainText,
};

// The language of a file, from the extension of the last component of its '/'-separated path
// (ASCII letters compared without case). Unknown, empty or missing extensions and dot files
// give PlainText.
Language from_path(std::string_view path);

// The name the editor's toolbar shows, such as "C/Go/Java".
std::string_view label(Language language);

}  // namespace orvexa::syntax
