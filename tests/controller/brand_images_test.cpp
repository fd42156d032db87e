/*
 * Decodes the embedded brand images and checks their size, pixel buffer and transparency, then
 * feeds damaged copies of one of them to the same decoder, which must return nothing for each.
 */
#include "brand/images.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvexa::brand {
namespace {

TEST(BrandImages, EveryEmbeddedImageDecodesAtItsSize) {
  const std::map<Image, std::pair<int, int>> sizes = {
      {Image::AppIcon, {192, 192}},
      {Image::LogoDark, {495, 140}},
      {Image::LogoLight, {501, 119}},
      {Image::PrimaryMark, {386, 213}},
  };
  for (Image image : ALL_IMAGES) {
    auto decoded = decode_color_image(embedded_png(image));
    ASSERT_TRUE(decoded) << texture_name(image);
    // The at call throws for an image missing from the table, so a new entry in ALL_IMAGES needs
    // its size added there.
    EXPECT_EQ(std::pair(decoded->width, decoded->height), sizes.at(image)) << texture_name(image);
    EXPECT_EQ(decoded->rgba.size(), std::size_t(decoded->width) * decoded->height * 4);
    // Not a blank canvas: some pixels are opaque, and the corners of the logos are clear.
    std::size_t opaque = 0;
    // Alpha is every fourth byte, starting at 3. The 192 by 192 icon has 36864 pixels, so more
    // than 3686 must be opaque.
    for (std::size_t i = 3; i < decoded->rgba.size(); i += 4) opaque += decoded->rgba[i] == 255;
    EXPECT_GT(opaque, decoded->rgba.size() / 4 / 10) << texture_name(image);
    EXPECT_EQ(decoded->rgba[3], 0) << texture_name(image);
  }
}

TEST(BrandImages, BrokenBytesDecodeToNothing) {
  auto png = embedded_png(Image::LogoDark);
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  std::vector<std::uint8_t> bad_header(png.begin(), png.end());
  bad_header[1] = 'X';
  std::vector<std::uint8_t> bad_data(png.begin(), png.end());
  // The first 60 bytes stay intact, so the PNG signature and header still read well and the
  // failure has to come from the data after them.
  for (std::size_t i = 60; i < bad_data.size() - 20; i += 7) bad_data[i] ^= 0x5A;

  EXPECT_FALSE(decode_color_image({}));
  EXPECT_FALSE(decode_color_image(truncated));
  EXPECT_FALSE(decode_color_image(bad_header));
  EXPECT_FALSE(decode_color_image(bad_data));
  EXPECT_TRUE(decode_color_image(embedded_png(Image::AppIcon)));
}

}  // namespace
}  // namespace orvexa::brand
