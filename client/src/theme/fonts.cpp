#include "theme/fonts.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orvexa::theme {

static_assert(sizeof(ImWchar) == 4, "the toolkit must be built with 32-bit characters");

struct FontLibrary::FontFile {
  std::string name;  // below the font folder
  std::vector<unsigned char> bytes;
};

// One font file of a face, in the order a character is looked up: the first that has it draws it.
struct FontLibrary::Source {
  const char* file;
  int face_index;  // within a font collection
};

namespace {

constexpr const char* SYMBOLS = "ancient-scripts/Symbola_hint.ttf";
constexpr const char* CJK = "wqy/wqy-microhei.ttc";  // face 0 proportional, face 1 monospace

enum class Family : std::uint8_t { Sans, Bold, Mono };

Family family_of(TextStyle style) {
  switch (style) {
    case TextStyle::Strong:
    case TextStyle::SmallStrong:
    case TextStyle::Title: return Family::Bold;
    case TextStyle::Monospace:
    case TextStyle::Code: return Family::Mono;
    default: return Family::Sans;
  }
}

struct FamilySources {
  Family family;
  const char* main;
  int cjk_face;
};
constexpr FamilySources FAMILIES[] = {
    {Family::Sans, "dejavu/DejaVuSans.ttf", 0},
    {Family::Bold, "dejavu/DejaVuSans-Bold.ttf", 0},
    {Family::Mono, "dejavu/DejaVuSansMono.ttf", 1},
};

const FamilySources& sources_of(Family family) {
  return *std::find_if(std::begin(FAMILIES), std::end(FAMILIES),
                       [family](const FamilySources& f) { return f.family == family; });
}

// Characters a glyph can stand for: no control characters, no surrogates.
bool drawable(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
}

// Runs of consecutive characters as the toolkit's zero-terminated [first, last] pairs.
std::vector<ImWchar> ranges_of(const std::set<char32_t>& chars) {
  std::vector<ImWchar> out;
  for (char32_t c : chars) {
    if (!out.empty() && out.back() + 1 == c) {
      out.back() = c;
    } else {
      out.push_back(c);
      out.push_back(c);
    }
  }
  out.push_back(0);
  return out;
}

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return {};
  std::vector<unsigned char> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
  return bytes;
}

}  // namespace

FontLibrary::FontLibrary(const std::filesystem::path& font_dir, float scale)
    : scale_(std::isfinite(scale) ? std::clamp(scale, 0.5f, 4.0f) : 1.0f) {
  std::vector<std::string> names{SYMBOLS, CJK};
  for (const auto& f : FAMILIES) names.emplace_back(f.main);
  for (auto& name : names) {
    auto bytes = read_file(font_dir / name);
    if (!bytes.empty()) files_.push_back(std::make_unique<FontFile>(FontFile{std::move(name), std::move(bytes)}));
  }

  // What the program's own texts use: Latin-1, General Punctuation, its symbols, and the mark
  // that stands in for characters no font has.
  for (char32_t c = 0x20; c <= 0xFF; ++c) wanted_.insert(c);
  for (char32_t c = 0x2000; c <= 0x206F; ++c) wanted_.insert(c);
  wanted_.insert(0xFFFD);
  for (char32_t c : text::code_points(PROGRAM_SYMBOLS)) wanted_.insert(c);
  std::erase_if(wanted_, [](char32_t c) { return !drawable(c); });

  auto entry = text::code_points(ENTRY_GLYPHS);
  entry.push_back(0xFFFD);
  entry_ranges_ = ranges_of(std::set<char32_t>(entry.begin(), entry.end()));
}

FontLibrary::~FontLibrary() = default;

const FontLibrary::FontFile* FontLibrary::file(std::string_view name) const {
  auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f->name == name; });
  return it == files_.end() ? nullptr : it->get();
}

void FontLibrary::install(ImFontAtlas& atlas) {
  update_text_ranges();
  for (int i = 0; i < static_cast<int>(TextStyle::Count); ++i) {
    const auto style = static_cast<TextStyle>(i);
    add_face(atlas, style, style == TextStyle::EntryGlyph ? entry_ranges_.data() : text_ranges_.data());
  }
  stale_ = false;
}

void FontLibrary::add_face(ImFontAtlas& atlas, TextStyle style, const ImWchar* ranges) {
  const float px = text_size(style) * scale_;
  const FamilySources& family = sources_of(family_of(style));
  const Source sources[] = {{family.main, 0}, {SYMBOLS, 0}, {CJK, family.cjk_face}};

  bool first = true;
  for (const Source& source : sources) {
    const FontFile* f = file(source.file);
    if (!f && first) {
      ImFontConfig cfg;
      cfg.SizePixels = px;
      atlas.AddFontDefault(&cfg);
      return;
    }
    if (!f) continue;
    ImFontConfig cfg;
    cfg.MergeMode = !first;
    cfg.FontNo = source.face_index;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.1fpx", source.file, px);
    // Every face reads the one copy of the file this library holds: the toolkit copies data it
    // does not own, so it is handed over as owned and then told it is not, so it never frees it.
    cfg.FontDataOwnedByAtlas = true;
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(f->bytes.data()), static_cast<int>(f->bytes.size()), px,
                               &cfg, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    first = false;
  }
}

bool FontLibrary::want(std::span<const char32_t> chars) {
  bool added = false;
  for (char32_t c : chars) {
    if (drawable(c) && wanted_.insert(c).second) added = true;
  }
  stale_ = stale_ || added;
  return added;
}

void FontLibrary::update_text_ranges() { text_ranges_ = ranges_of(wanted_); }

void FontLibrary::rebuild(ImFontAtlas& atlas) {
  const ImWchar* before = text_ranges_.data();
  update_text_ranges();
  for (ImFontConfig& cfg : atlas.ConfigData) {
    if (cfg.GlyphRanges == before) cfg.GlyphRanges = text_ranges_.data();
  }
  atlas.Build();
  stale_ = false;
}

}  // namespace orvexa::theme
