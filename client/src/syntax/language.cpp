/*
 * Picks a file's language by its extension and names it for display. from_path cuts the last path
 * component at its last dot, lowers what follows and looks it up in EXTENSIONS; a name that fails
 * on the way ends in PlainText, so callers have no error to handle.
 */
#include "syntax/language.hpp"

#include "text/utf8.hpp"

#include <string>
#include <utility>

namespace orvexa::syntax {
namespace {

// Keys must be lower case and without the dot, since from_path lowers only the file's side before
// comparing. A key longer than LONGEST_EXTENSION would be turned away before the search, so the
// two change together.
constexpr std::pair<std::string_view, Language> EXTENSIONS[] = {
    {"rs", Language::Rust},        {"py", Language::Python},      {"js", Language::JavaScript},
    {"ts", Language::JavaScript},  {"jsx", Language::JavaScript}, {"tsx", Language::JavaScript},
    {"mjs", Language::JavaScript}, {"cjs", Language::JavaScript}, {"json", Language::Json},
    {"toml", Language::Config},    {"yaml", Language::Config},    {"yml", Language::Config},
    {"ini", Language::Config},     {"cfg", Language::Config},     {"conf", Language::Config},
    {"env", Language::Config},     {"service", Language::Config}, {"sh", Language::Shell},
    {"bash", Language::Shell},     {"zsh", Language::Shell},      {"fish", Language::Shell},
    {"c", Language::CFamily},      {"h", Language::CFamily},      {"cc", Language::CFamily},
    {"cpp", Language::CFamily},    {"hpp", Language::CFamily},    {"go", Language::CFamily},
    {"kt", Language::CFamily},     {"cs", Language::CFamily},     {"java", Language::CFamily},
    {"swift", Language::CFamily},  {"md", Language::Markdown},    {"markdown", Language::Markdown},
};

// The longest known extension has eight letters; anything longer cannot match.
constexpr std::size_t LONGEST_EXTENSION = 8;

}  // namespace

Language from_path(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The last dot counts: `a.tar.gz` is looked up as `gz`, which is not in the table. `.env` has
  // its only dot at 0 and stays Plain Text, while `prod.env` is Config.
  const auto dot = name.rfind('.');
  // No dot, or only the leading dot of a dot file: no extension.
  if (dot == std::string_view::npos || dot == 0) return Language::PlainText;
  const auto ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > LONGEST_EXTENSION || !text::is_valid(ext)) {
    return Language::PlainText;
  }
  std::string lower(ext);
  // Only A to Z are changed, whatever the locale; other bytes are compared as they are.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  for (const auto& [known, language] : EXTENSIONS) {
    if (known == lower) return language;
  }
  return Language::PlainText;
}

std::string_view label(Language language) {
  switch (language) {
    case Language::Rust: return "Rust";
    case Language::Python: return "Python";
    case Language::JavaScript: return "JS/TS";
    case Language::Json: return "JSON";
    case Language::Config: return "Config";
    case Language::Shell: return "Shell";
    case Language::CFamily: return "C/Go/Java";
    case Language::Markdown: return "Markdown";
    case Language::PlainText: return "Plain Text";
  }
  // Reached only by a value outside the enumeration.
  return "Plain Text";
}

}  // namespace orvexa::syntax
