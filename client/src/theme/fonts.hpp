#pragma once
// The fonts of the text styles and the characters their atlas holds. Dear ImGui 1.86 bakes
// every glyph into one texture before a frame, so the atlas starts with the characters of the
// program's own texts and takes in others as listings, messages and typing bring them: asking
// for a character it lacks makes the atlas stale, and the window rebuilds it between frames.
//
// Each text style's face is DejaVu (Sans, Sans Bold or Sans Mono) with Symbola merged in for
// symbols and emoji and WenQuanYi Micro Hei for Chinese, Japanese and Korean. A character none
// of them has is drawn as U+FFFD, never left out.

#include "theme/theme.hpp"

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace orvexa::theme {

// The characters of the program's own texts beyond Latin-1 and General Punctuation, which the
// atlas always holds: the symbols and emoji of its labels. A test holds this list to the
// string literals of the sources.
inline constexpr std::string_view PROGRAM_SYMBOLS =
    "ℹ←→⇅⊞⏸ⓘ▲▶▸▼▾◀●◫☀★☰⚙⚠⚡✂✎✏✓✕➡⟳⬅⬆⬇"
    "🌐🌙🎬🎵👤💻💾📁📂📄📋📌📝📦🔄🔍🔐🔒🔓🔗🖼🗑";

// The icon grid's entry glyphs (those of app::entry_icon), the only ones of their face besides
// the replacement mark.
inline constexpr std::string_view ENTRY_GLYPHS = "📁🔗⚙🖼🎵🎬📦📝📄";

class FontLibrary {
 public:
  // Reads the font files below `font_dir`, each once. A missing main file leaves its styles
  // to the toolkit's built-in font and a missing fallback file leaves its characters out;
  // neither is an error. `scale` is pixels per point.
  FontLibrary(const std::filesystem::path& font_dir, float scale);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Adds the faces of every text style, in TextStyle order, to an empty atlas; the toolkit
  // builds it before the first frame. The atlas reads the library's font data whenever it is
  // built, so the library must outlive it.
  void install(ImFontAtlas& atlas);

  // Asks for glyphs of `chars` in every text style; true when one was not asked for before,
  // which makes the atlas stale.
  bool want(std::span<const char32_t> chars);
  bool stale() const { return stale_; }

  // Rasterises the installed atlas again with every character asked for so far. Never inside a
  // frame (the toolkit holds the atlas locked then); the renderer's font texture is stale after.
  void rebuild(ImFontAtlas& atlas);

 private:
  struct FontFile;
  struct Source;

  const FontFile* file(std::string_view name) const;
  void add_face(ImFontAtlas& atlas, TextStyle style, const ImWchar* ranges);
  void update_text_ranges();

  float scale_;
  std::vector<std::unique_ptr<FontFile>> files_;
  std::set<char32_t> wanted_;
  std::vector<ImWchar> text_ranges_;
  std::vector<ImWchar> entry_ranges_;
  bool stale_ = false;
};

}  // namespace orvexa::theme
