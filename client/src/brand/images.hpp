#pragma once
// The four brand images carried inside the program as PNG bytes, and their decoding. Free of
// the window toolkit: the window layer uploads the decoded pixels as textures.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvexa::brand {

enum class Image : std::uint8_t { AppIcon, LogoDark, LogoLight, PrimaryMark };

inline constexpr Image ALL_IMAGES[] = {Image::AppIcon, Image::LogoDark, Image::LogoLight, Image::PrimaryMark};

// Unmultiplied 8-bit RGBA pixels, row by row from the top.
struct ColorImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The PNG bytes built into the program.
std::span<const std::uint8_t> embedded_png(Image image);

// The name the window layer gives the image's texture.
std::string_view texture_name(Image image);

// Any image format the decoder recognises from the bytes, as 8-bit RGBA; none on any error.
std::optional<ColorImage> decode_color_image(std::span<const std::uint8_t> bytes);

}  // namespace orvexa::brand
