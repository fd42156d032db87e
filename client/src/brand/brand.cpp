#include "brand/brand.hpp"

#include "brand/images.hpp"

namespace orvexa::brand {

std::optional<WindowIcon> load_window_icon() {
  auto icon = decode_color_image(embedded_png(Image::AppIcon));
  if (!icon) return std::nullopt;
  return WindowIcon{icon->width, icon->height, std::move(icon->rgba)};
}

}  // namespace orvexa::brand
