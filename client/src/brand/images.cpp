#include "brand/images.hpp"

#include "brand/embedded_images.hpp"

#include <climits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace orvexa::brand {

std::span<const std::uint8_t> embedded_png(Image image) {
  switch (image) {
    case Image::AppIcon: return embedded::app_icon_png;
    case Image::LogoDark: return embedded::logo_dark_png;
    case Image::LogoLight: return embedded::logo_light_png;
    case Image::PrimaryMark: return embedded::primary_mark_png;
  }
  return {};
}

std::string_view texture_name(Image image) {
  switch (image) {
    case Image::AppIcon: return "sorvani_app_icon";
    case Image::LogoDark: return "sorvani_logo_dark";
    case Image::LogoLight: return "sorvani_logo_light";
    case Image::PrimaryMark: return "sorvani_primary_mark";
  }
  return {};
}

std::optional<ColorImage> decode_color_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) return std::nullopt;
  ColorImage out{w, h, std::vector<std::uint8_t>(pixels, pixels + std::size_t(w) * std::size_t(h) * 4)};
  stbi_image_free(pixels);
  return out;
}

}  // namespace orvexa::brand
