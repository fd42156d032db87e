#pragma once
// The editor's syntax languages, in their fixed order.

#include <cstdint>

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

}  // namespace orvexa::syntax
