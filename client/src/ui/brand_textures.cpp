#include "ui/brand_textures.hpp"

#include "brand/images.hpp"

// The platform's OpenGL header, in the order it needs; glext for what came after GL 1.1
// (GL_CLAMP_TO_EDGE), which Windows' own header stops at.
#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace orvexa::ui {
namespace {

std::optional<ImTextureID> upload(const brand::ColorImage& image) {
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return std::nullopt;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
}

void free_texture(std::optional<ImTextureID>& texture) {
  if (!texture) return;
  const auto id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(*texture));
  glDeleteTextures(1, &id);
  texture.reset();
}

}  // namespace

BrandTextures BrandTextures::load(ImGuiContext& ctx) {
  BrandTextures out;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&ctx);
  const char* renderer = ImGui::GetIO().BackendRendererName;
  ImGui::SetCurrentContext(previous);
  // Only the OpenGL renderer draws our textures; without it there is no GL context either.
  if (!renderer || std::strstr(renderer, "opengl") == nullptr) return out;

  std::optional<ImTextureID>* slots[] = {&out.app_icon, &out.logo_dark, &out.logo_light, &out.primary_mark};
  for (std::size_t i = 0; i < std::size(brand::ALL_IMAGES); ++i) {
    if (auto image = brand::decode_color_image(brand::embedded_png(brand::ALL_IMAGES[i]))) *slots[i] = upload(*image);
  }
  return out;
}

BrandTextures::BrandTextures(BrandTextures&& other) noexcept
    : app_icon(std::exchange(other.app_icon, std::nullopt)),
      logo_dark(std::exchange(other.logo_dark, std::nullopt)),
      logo_light(std::exchange(other.logo_light, std::nullopt)),
      primary_mark(std::exchange(other.primary_mark, std::nullopt)) {}

BrandTextures& BrandTextures::operator=(BrandTextures&& other) noexcept {
  if (this != &other) {
    release();
    app_icon = std::exchange(other.app_icon, std::nullopt);
    logo_dark = std::exchange(other.logo_dark, std::nullopt);
    logo_light = std::exchange(other.logo_light, std::nullopt);
    primary_mark = std::exchange(other.primary_mark, std::nullopt);
  }
  return *this;
}

BrandTextures::~BrandTextures() { release(); }

void BrandTextures::release() {
  free_texture(app_icon);
  free_texture(logo_dark);
  free_texture(logo_light);
  free_texture(primary_mark);
}

}  // namespace orvexa::ui
